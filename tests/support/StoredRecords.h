#pragma once

#include <QByteArray>
#include <QStringList>

namespace virel {
class Database;
}

namespace virel::test {

// The address whose records fail to insert once failInsertsFrom() is in force.
inline const QByteArray kFailingSource = QByteArrayLiteral("10.6.6.6");

// From now on inserting a record from kFailingSource fails, as a full disk would
// part-way through an import.
void failInsertsFromMarkedSource(Database& database);
void stopFailingInserts(Database& database);

// One expression over Statistic for every record, in the order they were stored.
QStringList storedColumn(Database& database, const char* expression);
qint64 storedRecordCount(Database& database);

// PRAGMA integrity_check's verdict: "ok" for a sound file.
QString integrityOf(const QString& databaseFile);

// Whether the day summaries are those of the records: "equal to the records", or what
// differs.
QString summaryVerdict(Database& database);
QString summaryVerdictOf(const QString& databaseFile);
inline const QString kSummariesEqual = QStringLiteral("equal to the records");

} // namespace virel::test
