#pragma once

#include <QLocale>
#include <QString>
#include <QVariant>

namespace virel {

// The kilobyte display format "##,##0kb": rounded to a whole number, halves away from
// zero, thousands grouped with the locale's digit-group separator, then "kb".
// 2048.4 shows as "2 048kb" under Russian settings.
QString formatKilobytes(double kilobytes, const QLocale& locale = QLocale());

// A report cell as the grid and the page show it: numbers in the kilobyte format,
// texts unchanged, an empty value as an empty text.
QString formatReportCell(const QVariant& value, const QLocale& locale = QLocale());

} // namespace virel
