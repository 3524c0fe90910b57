/*
 * Checks the database in layers, each relying on the one before: the file itself, then the
 * presence of the summary tables, then their contents. The days are compared last, so that tables
 * just rebuilt are checked as well.
 */
#include "store/StoreCheck.h"

#include "store/Database.h"
#include "store/DaySummaries.h"
#include "store/Statement.h"
#include "store/Transaction.h"

namespace virel {

StoreCheckResult checkStore(Database& database)
{
    StoreCheckResult result;
    {
        Statement integrity = database.prepare("PRAGMA integrity_check");
        while (integrity.step()) {
            const QString line = integrity.textAt(0);
            if (line != QLatin1String("ok"))
                result.damage << line;
        }
    }
    // Records read from a damaged file could only rebuild wrong summaries.
    if (!result.damage.isEmpty())
        return result;
    // Leaving by an exception before commit() rolls back every rebuild below together.
    Transaction transaction(database);
    if (!hasDaySummaries(database)) {
        createDaySummaries(database);
        rebuildDaySummaries(database);
        result.summariesRemade = true;
    }
    if (!irregularRecordsAgree(database)) {
        rebuildIrregularRecords(database);
        result.irregularListRemade = true;
    }
    result.rebuiltDays = daysThatDisagree(database);
    for (const QString& day : result.rebuiltDays)
        rebuildDay(database, day);
    Statement irregular = database.prepare("SELECT count(*) FROM IrregularRecord");
    result.irregularRecords = irregular.step() ? irregular.int64At(0) : 0;
    // A SELECT not yet reset would keep its read lock on the database beyond the commit.
    irregular.reset();
    transaction.commit();
    return result;
}

} // namespace virel
