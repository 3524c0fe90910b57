#include "archive/ArchiveQueries.h"

#include "core/TrafficFields.h"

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

// The records kept: every one but those dated before the end day. Written as three
// ranges of the date index, so the records from the end day on are found without a
// scan of the whole table.
std::string keptCondition()
{
    return std::string("(date >= ?1 OR date IS NULL OR (date < ?1 AND NOT ") + kNamesADay + "))";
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

const std::string& dayRecords()
{
    static const std::string sql = "SELECT " + groupList()
        + ", origsent, termsent FROM Statistic WHERE date >= ?1 AND date < ?2";
    return sql;
}

const std::string& daySummaries()
{
    static const std::string sql = "SELECT " + groupList()
        + ", origsent, termsent, conn, connipproto, rule, connsrcport, conndestport, date "
          "FROM Statistic WHERE date >= ?1 AND date < ?2";
    return sql;
}

const std::string& keptTotals()
{
    static const std::string sql
        = "SELECT count(*), sum(origsent), sum(termsent) FROM Statistic WHERE " + keptCondition();
    return sql;
}

} // namespace virel::archivesql
