#include "browser/KilobyteFormat.h"

#include <QLocale>

#include <cmath>

namespace virel {

QString formatKilobytes(double kilobytes)
{
    QLocale locale;
    // The format always groups, even in locales (like C) that omit the separator by
    // default.
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    const auto whole = static_cast<qlonglong>(std::llround(kilobytes));
    return locale.toString(whole) + QStringLiteral("kb");
}

QString formatBytesAsKilobytes(qint64 bytes)
{
    return formatKilobytes(static_cast<double>(bytes) / 1024.0);
}

} // namespace virel
