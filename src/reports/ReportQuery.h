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
    // When not empty, only rows whose value equals one of these texts are counted,
    // numeric addresses included. When empty, only rows whose value is no numeric
    // address (holds no digit, full stop, digit) are counted: the addresses that
    // have been given a host name.
    QStringList users;
};

// Runs the report's one grouped query (by row value and day, all values bound) and
// assembles the table: rows in the order of the row value, day columns in calendar
// order. Throws StoreError when the query fails.
ReportTable runReportQuery(Database& database, const ReportParameters& parameters);

} // namespace virel
