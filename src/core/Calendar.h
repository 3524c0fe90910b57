#pragma once

namespace virel {

// The Gregorian calendar carried back before its start, as SQLite's date functions and
// the log's dates read it. Plain C++, so the Qt-free line parser can use it.
constexpr bool isLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The days of `month` (1 to 12) in `year`.
constexpr int daysInMonth(int month, int year)
{
    constexpr int kDays[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

} // namespace virel
