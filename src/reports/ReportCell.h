#pragma once

#include <QLocale>
#include <QString>
#include <QVariant>

namespace virel {

// A report cell as the grid and the page show it: numbers in the kilobyte format,
// texts unchanged, an empty value as an empty text.
QString formatReportCell(const QVariant& value, const QLocale& locale = QLocale());

} // namespace virel
