#pragma once

#include <QLocale>
#include <QString>

namespace virel {

// A number of kilobytes as the grids, the totals and the report pages show it
// ("##,##0kb"): rounded to a whole number, halves away from zero, thousands grouped with
// the locale's separator, then "kb". 1024.4 gives "1,024kb" where the separator is a
// comma.
QString formatKilobytes(double kilobytes, const QLocale& locale = QLocale());

// Bytes as kilobytes in the same form: the sum divided by 1024 as a fraction.
QString formatBytesAsKilobytes(qint64 bytes, const QLocale& locale = QLocale());

} // namespace virel
