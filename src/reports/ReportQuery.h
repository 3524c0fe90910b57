#pragma once

#include "reports/ReportPeriod.h"
#include "reports/ReportTable.h"

#include <QStringList>

namespace virel {

class Database;

// What a report is built from.
struct ReportParameters {
    ReportPeriod period;
    // The index of a report kind (ReportKind.h).
    int kind = 0;
    // When not empty, only rows whose value equals one of these texts, letter case
    // ignored in every script, are counted,
    // numeric addresses included. When empty, only rows whose value is no numeric
    // address (holds no digit, full stop, digit) are counted: the addresses that
    // have been given a host name.
    QStringList users;
};

// Where a report reads its sums. Best reads the day summaries wherever they hold the
// answer (whole days with no irregular record among them, see DaySummaries.h) and the
// records otherwise, summed in our code in a file (see sumGroupsInCode) and grouped by
// the server on a server (see SqlDialect::groupsFasterInCode); every way gives the same
// table to the byte. Records and RecordsGroupedBySql (SQLite's GROUP BY over the
// records) are for comparing.
enum class ReportRead { Best, Records, RecordsGroupedBySql };

// Sums the report's records by row value and day (one query, all values bound; grouped
// by SQLite over the summaries, in our code over the records) and assembles the table:
// one row for the values that differ only in letter case, in any script ("Склад" and
// "склад" are one user), rows in text order of the value with letter case ignored, day
// columns in calendar order. A user is shown in the spelling that sorts first, byte by
// byte, among those of its first group (the column's collation groups Latin letters of
// either case, so "PC-1" and "pc-1" of one day are one group), the same whichever
// source the report reads.
// Throws AppError when the query fails.
ReportTable runReportQuery(
    Database& database, const ReportParameters& parameters, ReportRead read = ReportRead::Best);

} // namespace virel
