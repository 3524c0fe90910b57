#include "archive/ArchiveDay.h"

#include "core/Calendar.h"
#include "core/DayText.h"

namespace virel {

std::string storedDateTime(QDate day, const char* timeOfDay)
{
    return storedDay(day) + ' ' + timeOfDay;
}

std::string summaryDate(QDate day)
{
    return lastMomentOf(writeStoredDay(day)).toStdString();
}

std::string storedDay(QDate day)
{
    return writeStoredDay(day).toStdString();
}

// The day's text with its last digit one higher: the least text above every text that
// begins with the day.
std::string pastStoredDay(QDate day)
{
    std::string past = storedDay(day);
    ++past.back();
    return past;
}

std::optional<std::string_view> storedDayOf(std::string_view date)
{
    if (date.size() < 10 || date[4] != '-' || date[7] != '-')
        return std::nullopt;
    const auto number = [date](std::size_t from, std::size_t count) {
        int value = 0;
        for (std::size_t i = from; i < from + count; ++i) {
            if (date[i] < '0' || date[i] > '9')
                return -1;
            value = value * 10 + (date[i] - '0');
        }
        return value;
    };
    const int year = number(0, 4);
    const int month = number(5, 2);
    const int day = number(8, 2);
    if (year < 0 || month < 1 || month > 12 || day < 1)
        return std::nullopt;
    // The calendar reaches back to the year 0, as SQLite's date() reads it.
    if (day > daysInMonth(month, year))
        return std::nullopt;
    return date.substr(0, 10);
}

} // namespace virel
