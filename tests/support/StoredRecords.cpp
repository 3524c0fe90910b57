/*
 * Makes chosen inserts into Statistic fail and reads back what the table and its day summaries
 * hold. Functions given a Database work on the caller's connection and let errors through; those
 * given a file name open it themselves and return the error's text as the verdict, so a failed
 * comparison shows the reason.
 */
#include "StoredRecords.h"

#include "store/Database.h"
#include "store/DaySummaries.h"
#include "store/ResultSet.h"

#include <string>

namespace virel::test {

void failInsertsFromMarkedSource(Database& database)
{
    // ABORT undoes only the failing statement, so rows inserted earlier in an open transaction
    // stay until the caller rolls back. The address repeats kFailingSource; change both together.
    database.runScript("CREATE TRIGGER fail BEFORE INSERT ON Statistic WHEN NEW.connsrcip = "
                       "'10.6.6.6' BEGIN SELECT RAISE(ABORT, 'injected failure'); END;");
}

void stopFailingInserts(Database& database)
{
    database.runScript("DROP TRIGGER fail");
}

// The expression goes into the SQL as it stands, so it may be a column name or a whole SQL
// expression.
QStringList storedColumn(Database& database, const char* expression)
{
    QStringList values;
    const ResultSet rows = ResultSet::query(
        database, std::string("select ") + expression + " from Statistic order by id");
    for (const QVariantList& row : rows.rows())
        values << row[0].toString();
    return values;
}

qint64 storedRecordCount(Database& database)
{
    return ResultSet::query(database, "select count(*) from Statistic").value(0, 0).toLongLong();
}

QString integrityOf(const QString& databaseFile)
{
    try {
        Database database = Database::open(databaseFile);
        return ResultSet::query(database, "PRAGMA integrity_check").value(0, 0).toString();
    } catch (const std::exception& error) {
        return QString::fromLocal8Bit(error.what());
    }
}

QString summaryVerdict(Database& database)
{
    // The first check that fails gives the verdict, so later differences go unnamed.
    if (!hasDaySummaries(database))
        return QStringLiteral("summary tables or triggers missing");
    if (!irregularRecordsAgree(database))
        return QStringLiteral("the list of irregular records differs");
    const QStringList days = daysThatDisagree(database);
    if (!days.isEmpty())
        return QStringLiteral("summaries differ on ") + days.join(QStringLiteral(", "));
    return kSummariesEqual;
}

QString summaryVerdictOf(const QString& databaseFile)
{
    try {
        Database database = Database::open(databaseFile);
        return summaryVerdict(database);
    } catch (const std::exception& error) {
        return QString::fromLocal8Bit(error.what());
    }
}

} // namespace virel::test
