#pragma once

#include <QString>

#include <span>
#include <string>
#include <vector>

namespace virel {
class Database;
struct ParsedLine;
} // namespace virel

namespace virel::test {

// What tells one connection line from every other: its date, addresses, ports, byte
// counts and rule, as one text. The log's lines and the stored records give the same
// key for the same connection line (no names are known, so addresses stay as logged).
std::string recordKey(const ParsedLine& line);

// The keys of every record in Statistic of the database at `path`; throws on failure.
std::vector<std::string> storedRecordKeys(const QString& databasePath);
// The same of an open store (a server store, say).
std::vector<std::string> storedRecordKeys(Database& database);

// How the records stored differ from the lines of the log, key by key.
struct KeyTally {
    // Lines of the log with fewer records than they should have, counted per missing record.
    qint64 lost = 0;
    // Records beyond the one each line of the log should have.
    qint64 doubled = 0;
    // Records that match no line of the log at all.
    qint64 strange = 0;

    bool isExact() const { return lost == 0 && doubled == 0 && strange == 0; }
    QString describe() const;
};

KeyTally tallyKeys(std::span<const std::string> expected, std::vector<std::string> stored);

// Whether the database at `path` has a journal beside it that the next connection
// would have to look into: a hot rollback journal, or a write-ahead log that is not
// empty. Looks at the files only, never opens the database, so it can be asked
// before anything touches the database.
bool hasHotJournal(const QString& databasePath);

// How many records the database at `path` holds together with its write-ahead log,
// counted in a copy of both, so that the files themselves stay as they were left (a
// killed writer's log is recovered by whatever opens the database next).
qint64 recordCountOfCopy(const QString& databasePath);
// summaryVerdict of a copy, the same way.
QString summaryVerdictOfCopy(const QString& databasePath);

} // namespace virel::test
