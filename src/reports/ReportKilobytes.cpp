#include "reports/ReportKilobytes.h"

namespace virel {

QString formatReportCell(const QVariant& value, const QLocale& locale)
{
    if (value.isNull())
        return {};
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    return formatKilobytes(value.toDouble(), locale);
}

} // namespace virel
