#pragma once

#include <QDate>
#include <QString>
#include <QStringView>

#include <optional>

namespace virel {

// A day as every date box and command-line date of the application is read,
// day.month.year ("26.06.2006"): the text is split at the full stops and its first three
// parts are the day, the month and the year; further parts are ignored. A year of one
// or two digits lies in 1930 to 2029, as the Windows short date form reads it. Nothing
// when the parts are no real date.
std::optional<QDate> readDayText(const QString& text);

// A day as the date boxes show it: "26.06.2006".
QString writeDayText(QDate day);

// A part of a date or time text: up to `maxDigits` decimal digits, blanks around them
// allowed; nothing for anything else.
std::optional<int> readDigits(QStringView part, int maxDigits);

} // namespace virel
