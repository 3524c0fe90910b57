#include "core/KilobyteFormat.h"

#include <cmath>

namespace virel {

QString formatKilobytes(double kilobytes, const QLocale& locale)
{
    // The format always groups, even in locales (like C) that omit the separator by
    // default.
    QLocale grouped = locale;
    grouped.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    // llround takes halves away from zero and never gives a negative zero.
    const auto whole = static_cast<qlonglong>(std::llround(kilobytes));
    return grouped.toString(whole) + QStringLiteral("kb");
}

QString formatBytesAsKilobytes(qint64 bytes, const QLocale& locale)
{
    return formatKilobytes(static_cast<double>(bytes) / 1024.0, locale);
}

} // namespace virel
