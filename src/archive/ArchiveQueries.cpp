#include "archive/ArchiveQueries.h"

#include "core/TrafficFields.h"
#include "store/SqlDialect.h"

#include <array>

namespace virel::archivesql {
namespace {

// The fields a day summary groups by, in the order of the grouped query.
constexpr std::array kGroupFields
    = { Field::ConnRecvIf, Field::ConnSrcIp, Field::ConnDestIf, Field::ConnDestIp };

std::string join(const std::array<std::string, kFieldCount>& parts)
{
    std::string list;
    for (const std::string& part : parts)
        list += (list.empty() ? "" : ", ") + part;
    return list;
}

std::string fieldList()
{
    std::array<std::string, kFieldCount> names;
    for (std::size_t i = 0; i < kFieldCount; ++i)
        names[i] = std::string(kFieldNames[i]);
    return join(names);
}

std::string groupList()
{
    std::string list;
    for (const Field field : kGroupFields)
        list += (list.empty() ? "" : ", ") + std::string(fieldName(field));
    return list;
}

// What a day summary holds in each field, in field-name order.
std::string summaryValue(Field field)
{
    switch (field) {
    case Field::Conn:
    case Field::ConnIpProto:
    case Field::Rule:
        return "?1";
    case Field::ConnSrcPort:
    case Field::ConnDestPort:
        return "?2";
    case Field::OrigSent:
    case Field::TermSent:
        return "sum(" + std::string(fieldName(field)) + ")";
    case Field::Date:
        return "?5";
    case Field::ConnRecvIf:
    case Field::ConnSrcIp:
    case Field::ConnDestIf:
    case Field::ConnDestIp:
        break;
    }
    return std::string(fieldName(field));
}

// A date that names its day: a text whose first ten characters, turned into a day
// number and back, come out unchanged, which only a day of the calendar written
// yyyy-mm-dd does (date() alone would take "2006-02-30" as it is).
constexpr const char* kNamesADay = "(typeof(date) = 'text' AND date(julianday(substr(date, 1, "
                                   "10))) IS substr(date, 1, 10))";

// The same on a server: the first ten characters are a day of the calendar written
// yyyy-mm-dd, the year 0 included, as storedDayOf() reads them. Worked out from the digits
// alone (a cast to a date would fail on an impossible day), each step guarded by the one
// before it, which CASE keeps in order.
constexpr const char* kServerNamesADay
    = "(CASE WHEN substr(date, 1, 10) ~ '^[0-9]{4}-(0[1-9]|1[0-2])-[0-9]{2}$' THEN "
      "substr(date, 9, 2)::integer BETWEEN 1 AND CASE substr(date, 6, 2)::integer "
      "WHEN 2 THEN CASE WHEN substr(date, 1, 4)::integer % 4 = 0 AND (substr(date, 1, "
      "4)::integer % 100 <> 0 OR substr(date, 1, 4)::integer % 400 = 0) THEN 29 ELSE 28 END "
      "WHEN 4 THEN 30 WHEN 6 THEN 30 WHEN 9 THEN 30 WHEN 11 THEN 30 ELSE 31 END "
      "ELSE false END)";

// The records kept: every one but those dated before the end day. Written as three
// ranges of the date index, so the records from the end day on are found without a
// scan of the whole table.
std::string keptCondition()
{
    return std::string("(date >= ?1 OR date IS NULL OR (date < ?1 AND NOT ") + kNamesADay + "))";
}

// A server's sum of whole numbers as the check's tallies keep it: wrapped round at 64
// bits, read as a signed number.
std::string wrappedSum(const std::string& column)
{
    const std::string wrapped = "mod(mod(sum(" + column
        + "), 18446744073709551616) + 18446744073709551616, 18446744073709551616)";
    return "(" + wrapped + " - CASE WHEN " + wrapped
        + " >= 9223372036854775808 THEN 18446744073709551616 ELSE 0 END)::bigint";
}

} // namespace

std::string dropIndex(std::string_view name)
{
    std::string quoted = "\"";
    for (const char c : name)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return "DROP INDEX main." + quoted + "\"";
}

const std::string& daySummary()
{
    static const std::string sql = [] {
        std::array<std::string, kFieldCount> values;
        for (std::size_t i = 0; i < kFieldCount; ++i)
            values[i] = summaryValue(Field(i));
        return "INSERT INTO main.Statistic (" + fieldList() + ") SELECT " + join(values)
            + " FROM old.Statistic WHERE date >= ?3 AND date < ?4 AND " + kDayRecordWatch + "("
            + groupList() + ", origsent, termsent) GROUP BY " + groupList();
    }();
    return sql;
}

std::string serverDaySummaries(const std::string& backup)
{
    const SqlDialect server = SqlDialect::server();
    std::array<std::string, kFieldCount> values;
    for (std::size_t i = 0; i < kFieldCount; ++i)
        values[i] = summaryValue(Field(i));
    std::string spellings;
    std::string groups;
    for (const Field field : kGroupFields) {
        const std::string name(fieldName(field));
        values[std::size_t(field)] = "s." + name;
        spellings += ", " + name;
        groups += ", " + server.nocase(name);
    }
    values[std::size_t(Field::Conn)] = values[std::size_t(Field::ConnIpProto)]
        = values[std::size_t(Field::Rule)] = "$1";
    // The server takes an untyped value as a text: the port is said to be a number.
    values[std::size_t(Field::ConnSrcPort)] = values[std::size_t(Field::ConnDestPort)]
        = "$2::bigint";
    values[std::size_t(Field::OrigSent)] = "s.origsent";
    values[std::size_t(Field::TermSent)] = "s.termsent";
    values[std::size_t(Field::Date)] = "d.summarised";
    // First each spelling of a group with its sums and its first record by date and key
    // (the date, then the key's 19 digits); then each group in letter case takes the
    // spelling whose first record comes first, the one SQLite's grouped query in a file
    // meets first as it reads the date index, with the sums of all its spellings.
    const std::string spelt = "SELECT substr(date, 1, 10) AS day" + spellings
        + ", sum(origsent) AS origsent, sum(termsent) AS termsent, min(date || chr(1) || "
          "lpad(id::text, 19, '0') COLLATE \"C\") AS first FROM "
        + backup + " WHERE date >= $5 AND date < $6 GROUP BY day" + spellings;
    const std::string grouped = "SELECT DISTINCT ON (day" + groups + ") day" + spellings
        + ", sum(origsent) OVER pair AS origsent, sum(termsent) OVER pair AS termsent FROM ("
        + spelt + ") spelt WINDOW pair AS (PARTITION BY day" + groups + ") ORDER BY day" + groups
        + ", first COLLATE \"C\"";
    return "WITH stored AS (INSERT INTO Statistic (" + fieldList() + ") SELECT " + join(values)
        + " FROM (" + grouped
        + ") s JOIN unnest($3::text[], $4::text[]) AS d(day, summarised) ON s.day = d.day ORDER "
          "BY d.day RETURNING date) SELECT date, count(*) FROM stored GROUP BY date";
}

std::string serverRecordsKept(const std::string& backup)
{
    return "INSERT INTO Statistic (id, " + fieldList() + ") SELECT id, " + fieldList() + " FROM "
        + backup
        + " WHERE date >= ?1 OR date IS NULL OR substr(date, 1, 10) = ANY (?2::text[]) ORDER BY id";
}

const std::string& recordsAfterPeriod(bool listed)
{
    // "+id": found through the date index and the list and then put in key order;
    // ordering by the key itself would make SQLite read the whole table to find the last
    // days.
    const auto copy = [](const std::string& listedOnes) {
        return "INSERT INTO main.Statistic (" + fieldList() + ") SELECT " + fieldList()
            + " FROM old.Statistic WHERE date >= ?1 OR date IS NULL" + listedOnes + " ORDER BY +id";
    };
    static const std::string withList = copy(" OR id IN (SELECT id FROM temp.ArchiveUndated)");
    static const std::string withoutList = copy({});
    return listed ? withList : withoutList;
}

std::string CheckSource::dayRecords() const
{
    // A server sums the records spelt alike itself, so fewer rows come over.
    if (m_server)
        return "SELECT " + groupList() + ", " + wrappedSum("origsent") + ", "
            + wrappedSum("termsent") + ", count(*) FROM " + m_records
            + " WHERE date >= ?1 AND date < ?2 GROUP BY " + groupList();
    return "SELECT " + groupList() + ", origsent, termsent FROM " + m_records
        + " WHERE date >= ?1 AND date < ?2";
}

std::string CheckSource::recordDays() const
{
    // The dates' first ten characters are few and tested once each, not record by record.
    return std::string("SELECT date, ") + kServerNamesADay + "::integer, sum(records)::bigint, "
        + wrappedSum("orig") + ", " + wrappedSum("term")
        + " FROM (SELECT substr(date, 1, 10) AS date, count(*) AS records, sum(origsent) AS orig, "
          "sum(termsent) AS term FROM "
        + m_records + " GROUP BY 1) days GROUP BY 1";
}

std::string CheckSource::daySummaries() const
{
    return "SELECT " + groupList()
        + ", origsent, termsent, conn, connipproto, rule, connsrcport, conndestport, date "
          "FROM "
        + m_records + " WHERE date >= ?1 AND date < ?2";
}

std::string CheckSource::keptTotals() const
{
    return "SELECT count(*), sum(origsent), sum(termsent) FROM " + m_records + " WHERE "
        + (m_server ? serverKeptCondition() : keptCondition());
}

std::string CheckSource::recordTotals() const
{
    return "SELECT count(*), sum(origsent), sum(termsent) FROM " + m_records;
}

std::string CheckSource::recordCount() const
{
    return "SELECT count(*) FROM " + m_records;
}

std::string CheckSource::recordPage() const
{
    // A server's dates are always texts (or NULL).
    return std::string("SELECT id, date, ") + (m_server ? "1" : "typeof(date) = 'text'")
        + ", origsent, termsent FROM " + m_records + " WHERE id > ? ORDER BY id LIMIT ?";
}

std::string CheckSource::releaseCache() const
{
    return m_server ? std::string() : std::string("PRAGMA shrink_memory");
}

std::string CheckSource::pairSums() const
{
    const auto bytes = [this](const char* column) {
        return m_server ? "octet_length(" + std::string(column) + ")"
                        : "length(CAST(" + std::string(column) + " AS BLOB))";
    };
    return "SELECT count(*), sum(" + bytes("RealIP") + "), sum(" + bytes("DomainName") + ") FROM "
        + m_pairs;
}

std::string CheckSource::hasResumePoint() const
{
    // A server store has made the table with the others.
    if (m_server)
        return "SELECT 1";
    return "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = '" + m_resumePoint
        + "'";
}

std::string CheckSource::resumePoint() const
{
    return "SELECT id, resumeLine, previousLine, lineOffset, logSize, logInode FROM "
        + m_resumePoint + " ORDER BY id";
}

std::string serverKeptCondition()
{
    return std::string("(date >= ?1 OR date IS NULL OR NOT ") + kServerNamesADay + ")";
}

} // namespace virel::archivesql
