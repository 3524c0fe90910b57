#pragma once

#include <string>
#include <string_view>

// The SQL of an archiving run. The new database is the connection's main database;
// the old one, the backup, is attached to it as `old` while the new one is filled, and
// is read on a connection of its own by the check.
namespace virel::archivesql {

inline constexpr const char* kAttachOld = "ATTACH DATABASE ? AS old";
inline constexpr const char* kDetachOld = "DETACH DATABASE old";
inline constexpr const char* kJournalInMemory = "PRAGMA main.journal_mode = MEMORY";

// The indexes of the new database's traffic table, as the template made them: they are
// dropped while the table is filled and made again afterwards.
inline constexpr const char* kStatisticIndexes
    = "SELECT name, sql FROM main.sqlite_master WHERE type = 'index' AND tbl_name = "
      "'Statistic' AND sql IS NOT NULL";
std::string dropIndex(std::string_view name);

// One day's summary records from one grouped query: ?1 the mark "Arc", ?2 the port 0,
// ?3 and ?4 the bounds of the day's stored dates (storedDay, pastStoredDay), ?5 the
// date the summaries carry. Every record it groups goes through kDayRecordWatch too,
// with the fields of dayRecords(), for the check to sum in the same pass (RowWatch).
const std::string& daySummary();
inline constexpr const char* kDayRecordWatch = "archive_day_record";
inline constexpr int kDayRecordFields = 6;

// Every record the new database keeps unchanged, with all twelve fields, in the order
// they were stored: those from the end day on, ?1 (storedDay), those without a date,
// and those whose date names no day (written by another program), which no day may
// summarise and no run may drop. The last are listed by key in kUndatedTable first,
// as the check's sort of every old record finds them: a date that names no day may
// sort anywhere, so SQL would have to walk the whole date index to find them. The table
// is made only when there is one (normally none): `listed` says whether it is there.
const std::string& recordsAfterPeriod(bool listed);
inline constexpr const char* kUndatedTable
    = "CREATE TEMP TABLE ArchiveUndated (id INTEGER PRIMARY KEY)";
inline constexpr const char* kAddUndated = "INSERT INTO temp.ArchiveUndated (id) VALUES (?)";
inline constexpr const char* kDropUndated = "DROP TABLE temp.ArchiveUndated";

// The address-name pairs of the old database a page at a time: ?1 the last key read,
// ?2 the page size.
inline constexpr const char* kOldPairs
    = "SELECT id, RealIP, DomainName FROM IPandDomain WHERE id > ? ORDER BY id LIMIT ?";
inline constexpr const char* kAppendPair
    = "INSERT INTO IPandDomain (RealIP, DomainName) VALUES (?, ?)";

// The import's resume point goes with the records, so the next import resumes where the
// last one stopped. An old database may predate the table.
inline constexpr const char* kOldHasResumePoint
    = "SELECT count(*) FROM old.sqlite_master WHERE type = 'table' AND name = 'ResumePoint'";
inline constexpr const char* kClearResumePoint = "DELETE FROM main.ResumePoint";
inline constexpr const char* kCopyResumePoint
    = "INSERT INTO main.ResumePoint (id, resumeLine, previousLine, lineOffset, logSize, logInode) "
      "SELECT id, resumeLine, previousLine, lineOffset, logSize, logInode FROM old.ResumePoint";

// The check, on either database. A day's records by group, ?1 and ?2 the bounds of its
// stored dates: the four group fields, then the two byte counts.
const std::string& dayRecords();
// A day's summary records in the new database with the fields every summary shares:
// the group fields, the byte counts, then conn, connipproto, rule, the two ports and
// the date.
const std::string& daySummaries();
// Count and byte sums of the records kept unchanged, ?1 the end day as for
// recordsAfterPeriod(), and of all records.
const std::string& keptTotals();
inline constexpr const char* kRecordTotals
    = "SELECT count(*), sum(origsent), sum(termsent) FROM Statistic";
// The number of records alone, which SQLite counts without reading them.
inline constexpr const char* kRecordCount = "SELECT count(*) FROM Statistic";
// The old records a page at a time, for the check to sort by their dates: ?1 the last
// key read, ?2 the page size; the key, the date, whether it is a text, the byte counts.
inline constexpr const char* kRecordPage
    = "SELECT id, date, typeof(date) = 'text', origsent, termsent FROM Statistic WHERE id > ? "
      "ORDER BY id LIMIT ?";
// Gives back the memory of the pages a connection holds in its cache.
inline constexpr const char* kReleaseCache = "PRAGMA shrink_memory";
// Count and byte lengths of the address-name pairs.
inline constexpr const char* kPairSums = "SELECT count(*), sum(length(CAST(RealIP AS BLOB))), "
                                         "sum(length(CAST(DomainName AS BLOB))) FROM IPandDomain";
inline constexpr const char* kHasResumePoint
    = "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'ResumePoint'";
inline constexpr const char* kResumePoint
    = "SELECT id, resumeLine, previousLine, lineOffset, logSize, logInode FROM ResumePoint "
      "ORDER BY id";

} // namespace virel::archivesql
