#pragma once

#include "reports/ReportPeriod.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace virel {

class ReportTable;

// What the report's chart shows: one bar for every day of the period, in calendar
// order, stacked by the largest users and one band for all the others. Only the days
// with traffic are held, so a long period costs no more than the report itself.
struct ReportChart {
    // Bands of their own; the users after them share the band "Остальные".
    static constexpr int kLargestUsers = 8;

    struct Day {
        // Days after the period's first day.
        qint64 index = 0;
        // Bytes of each band that day, in the order of `bands`.
        std::vector<std::int64_t> bandBytes;

        std::int64_t totalBytes() const;
    };

    QString title;
    ReportPeriod period;
    // The largest users by their total, largest first (equal totals by name), then
    // "Остальные" when there were more. Users without traffic have no band.
    QStringList bands;
    // Whether the last band is "Остальные" rather than a user.
    bool hasOthers = false;
    // The days with traffic, in calendar order.
    QList<Day> days;

    qint64 dayCount() const;
    // The largest day's bytes, 0 when the period had no traffic.
    std::int64_t largestDayBytes() const;
};

// The chart of a built report of kind `kind` over `period`, titled with the kind and the
// period. A day heading outside the period, or not a date, has no place and is left out.
ReportChart reportChart(const ReportTable& table, const ReportPeriod& period, int kind);

// The steps of the kilobyte axis: 0, then equal round steps (1, 2 or 5 times a power of
// ten, never under 1kb, so every step shows as a whole number) up to the first that is
// at least `largest`; one to eight steps.
QList<double> kilobyteTicks(double largest);

} // namespace virel
