#include "reports/ReportKilobytes.h"

#include <cmath>

namespace virel {

QString formatKilobytes(double kilobytes, const QLocale& locale)
{
    // std::round takes halves away from zero; adding 0.0 turns -0 into 0.
    const double whole = std::round(kilobytes) + 0.0;
    QLocale grouped = locale;
    grouped.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return grouped.toString(whole, 'f', 0) + QStringLiteral("kb");
}

QString formatReportCell(const QVariant& value, const QLocale& locale)
{
    if (value.isNull())
        return {};
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    return formatKilobytes(value.toDouble(), locale);
}

} // namespace virel
