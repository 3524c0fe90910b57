#pragma once

#include <QDate>
#include <QString>

#include <string>

namespace virel {

// The day as the user reads it and as backup files are named: "26.06.2006".
QString archiveDayText(QDate day);

// The day at a time of day as the date column holds it: "2006-06-26 23:59:59".
std::string storedDateTime(QDate day, const char* timeOfDay);

// The days an archiving run summarises, from the first up to the day before `to`.
struct ArchivePeriod {
    QDate from;
    QDate to;

    // None when `to` is not after `from`.
    int dayCount() const { return from < to ? int(from.daysTo(to)) : 0; }
    QDate day(int index) const { return from.addDays(index); }
};

} // namespace virel
