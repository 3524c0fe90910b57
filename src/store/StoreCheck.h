#pragma once

#include <QString>
#include <QStringList>

namespace virel {

class Database;

// What a check of the traffic database found and did.
struct StoreCheckResult {
    // What PRAGMA integrity_check reported other than "ok": damage of the file itself,
    // which a check does not repair. The summaries are then left unchecked.
    QStringList damage;
    // The days whose day summaries differed from their records and were rebuilt.
    QStringList rebuiltDays;
    // The summaries' tables or triggers were missing or altered and were made anew.
    bool summariesRemade = false;
    // The list of records that are not summarised differed from the records and was
    // made anew.
    bool irregularListRemade = false;
    // Records in a shape of another program's, which the summaries leave out: a report
    // or refresh over their days reads the records. Not a fault.
    qint64 irregularRecords = 0;

    bool allWasRight() const
    {
        return damage.isEmpty() && rebuiltDays.isEmpty() && !summariesRemade
            && !irregularListRemade;
    }
};

// Checks the file's integrity, then compares the day summaries with the records day by
// day and rebuilds every day that differs, in one transaction. Throws AppError when
// the database fails.
StoreCheckResult checkStore(Database& database);

} // namespace virel
