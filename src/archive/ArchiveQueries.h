#pragma once

#include <string>
#include <string_view>
#include <utility>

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

// On a server store: the summary records of every day of the period at once from the
// records of `backup` (the backup schema's view of the old records), with the values of
// daySummary(); the group fields compared as daySummary() compares them, each summary
// spelling them as the group's first record by date and key does, as daySummary() does
// in a file. $1 and $2 as daySummary()'s ?1 and ?2, $3 the days (storedDay) and $4
// their summaries' dates (summaryDate) as arrays, $5 and $6 the bounds of the period's
// stored dates. Its rows: each summaries' date that was stored and how many.
std::string serverDaySummaries(const std::string& backup);
// On a server store: every record of `backup` the archive keeps as it is, with its own
// key, in key order: ?1 the end day (storedDay), and ?2 the first ten characters of
// the dates that name no day as the check's sort of every old record lists them (an
// array), for a date that names no day may sort anywhere and testing every date in SQL
// would cost a pass over every record.
std::string serverRecordsKept(const std::string& backup);

// The check's SQL for one of the two sides it compares, the backup and the new data:
// in a database file its own tables; on a server the tables or views the run names
// (the backup schema's, the partitions it filled anew), in the server's spelling where
// the engines differ.
class CheckSource {
public:
    static CheckSource file()
    {
        return CheckSource("Statistic", "IPandDomain", "ResumePoint", false);
    }
    static CheckSource server(std::string records, std::string pairs, std::string resumePoint)
    {
        return CheckSource(std::move(records), std::move(pairs), std::move(resumePoint), true);
    }

    // A day's records by group, ?1 and ?2 the bounds of its stored dates: the four group
    // fields, then the two byte counts.
    // On a server the records spelt alike come summed, as takeSummed() reads them.
    std::string dayRecords() const;
    // On a server, every record sorted by the first ten characters of its date: those
    // characters, whether they name a day of the calendar, then how many records and
    // their byte sums.
    std::string recordDays() const;
    bool sortsInOneQuery() const { return m_server; }
    // A day's summary records with the fields every summary shares: the group fields,
    // the byte counts, then conn, connipproto, rule, the two ports and the date.
    std::string daySummaries() const;
    // Count and byte sums of the records kept unchanged, ?1 the end day as for
    // recordsAfterPeriod(), and of all records.
    std::string keptTotals() const;
    std::string recordTotals() const;
    // The number of records alone, which SQLite counts without reading them.
    std::string recordCount() const;
    // The records a page at a time, for the check to sort by their dates: ?1 the last
    // key read, ?2 the page size; the key, the date, whether it is a text, the byte
    // counts.
    std::string recordPage() const;
    // Gives back the memory of the pages a connection holds in its cache; empty where
    // there is nothing to give back.
    std::string releaseCache() const;
    // Count and byte lengths of the address-name pairs.
    std::string pairSums() const;
    // Whether the resume point's table is there (an old database file may predate it),
    // and its rows.
    std::string hasResumePoint() const;
    std::string resumePoint() const;

private:
    CheckSource(std::string records, std::string pairs, std::string resumePoint, bool server)
        : m_records(std::move(records))
        , m_pairs(std::move(pairs))
        , m_resumePoint(std::move(resumePoint))
        , m_server(server)
    {
    }

    std::string m_records;
    std::string m_pairs;
    std::string m_resumePoint;
    bool m_server = false;
};

// The records an archive keeps as they are, of a table or view `records` on a server:
// ?1 the end day (storedDay); those dated from it on, those without a date and those
// whose date names no day of the calendar.
std::string serverKeptCondition();

} // namespace virel::archivesql
