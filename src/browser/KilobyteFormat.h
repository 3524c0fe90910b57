#pragma once

#include <QString>

namespace virel {

// A number of kilobytes as the grids and totals show it ("##,##0kb"): rounded to a
// whole number, halves away from zero, thousands grouped with the separator of the
// default locale, then "kb". 1024.4 gives "1,024kb" where the separator is a comma.
QString formatKilobytes(double kilobytes);

// Bytes as kilobytes in the same form: the sum divided by 1024 as a fraction.
QString formatBytesAsKilobytes(qint64 bytes);

} // namespace virel
