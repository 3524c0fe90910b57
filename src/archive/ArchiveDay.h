#pragma once

#include <QDate>
#include <QString>

#include <optional>
#include <string>
#include <string_view>

namespace virel {

// The day at a time of day as the date column holds it: "2006-06-26 23:59:59".
std::string storedDateTime(QDate day, const char* timeOfDay);

// What a day's summary records carry in place of the fields they sum over: the mark
// "Arc" in the interface and rule fields, and the day's last moment as their date
// ("2006-06-26 23:59:59"). The run writes them and its check looks for them.
inline QString summaryMark()
{
    return QStringLiteral("Arc");
}
std::string summaryDate(QDate day);

// Which stored dates belong to a day: every text that begins with the day as
// "2006-06-26", whatever follows (a time, a fraction of a second, a "T" or a zone),
// and no other. As bounds of a range: storedDay(day) <= date < pastStoredDay(day).
std::string storedDay(QDate day);
std::string pastStoredDay(QDate day);

// The day a stored date names: its first ten characters when they are a day of the
// calendar written yyyy-mm-dd; none for any other text (a date another program wrote
// differently, an impossible day). A date that is no text at all names no day either.
std::optional<std::string_view> storedDayOf(std::string_view date);

// The days an archiving run summarises, from the first up to the day before `to`.
struct ArchivePeriod {
    QDate from;
    QDate to;

    // None when `to` is not after `from`.
    int dayCount() const { return from < to ? int(from.daysTo(to)) : 0; }
    QDate day(int index) const { return from.addDays(index); }
};

} // namespace virel
