#pragma once

#include <QDate>
#include <QString>
#include <QStringView>
#include <QTime>

#include <optional>

namespace virel {

// A day as every date box and command-line date of the application is read,
// day.month.year ("26.06.2006"): the text is split at the full stops and its first three
// parts are the day, the month and the year; further parts are ignored. A year of one
// or two digits lies in 1930 to 2029, as the Windows short date form reads it. Nothing
// when the parts are no real date.
std::optional<QDate> readDayText(const QString& text);

// A time of day as a date engine reads it from a time box: hours and minutes, or hours,
// minutes and seconds, parted by colons ("12:00", "7:05:00"), each of one or two digits
// with blanks around them allowed. Nothing for anything else ("25:00", "12-00-00").
std::optional<QTime> readTimeText(QStringView text);

// A date box of which only the date counts: a day as readDayText reads it, optionally
// followed by a blank and a time of day ("26.06.2006 10:00"), which is read and then
// left out. Nothing when either part cannot be read.
std::optional<QDate> readDayOfDateTime(const QString& text);

// A day as the date boxes show it: "26.06.2006".
QString writeDayText(QDate day);

// The day and the time of day as the records keep them in their date column,
// "2006-06-26 07:05:00": two digits in every part but the year's four, so that dates
// compare as text.
QString writeStoredDay(QDate day);
QString writeStoredTime(QTime time);

// The first and the last moment of a day written as the records keep it, "2006-06-26
// 00:00:00" and "2006-06-26 23:59:59": a period of whole days runs from the first
// moment of its first day to the last moment of its last, both included.
QString firstMomentOf(const QString& storedDay);
QString lastMomentOf(const QString& storedDay);

// A day written as the records keep it, "2006-06-26" and nothing else; nothing for
// another text (a day another program wrote otherwise) or no real date.
std::optional<QDate> readStoredDay(const QString& text);

// A stored day as the date boxes show it ("2006-06-26" as "26.06.2006"), and a stored
// date with its time as the grid shows it ("2006-06-26 07:05:00" as
// "26.06.2006 07:05:00"). A text the import did not write is shown as it stands.
QString shownStoredDay(const QString& day);
QString shownStoredDateTime(const QString& stored);

// A part of a date or time text: up to `maxDigits` decimal digits, blanks around them
// allowed; nothing for anything else.
std::optional<int> readDigits(QStringView part, int maxDigits);

} // namespace virel
