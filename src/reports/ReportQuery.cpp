#include "reports/ReportQuery.h"

#include "core/LegacyText.h"
#include "reports/ReportGroups.h"
#include "reports/ReportKind.h"
#include "store/AccessLike.h"
#include "store/ByteSum.h"
#include "store/Database.h"
#include "store/DaySummaries.h"
#include "store/ReadTogether.h"
#include "store/SqlDialect.h"
#include "store/Statement.h"

#include <QHash>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace virel {
namespace {

// The key a row value is one user by: letter case folded in every script, as the
// store's lower() folds it. The query groups by the column's own collation, which folds
// only A to Z, so "Склад" and "склад" come from it as two groups that this key joins.
std::string userKey(const QString& user)
{
    return caseFolded(user);
}

// Placeholders ?first, ?first+1, ... for `count` values, in parentheses.
std::string placeholders(qsizetype first, qsizetype count)
{
    std::string list = "(";
    for (qsizetype i = 0; i < count; ++i)
        list += (i ? ", ?" : "?") + std::to_string(first + i);
    return list + ')';
}

// Restriction to chosen users, each counted in every spelling. A user written in ASCII
// is compared by the column's own collation, which folds A to Z as lower() does and
// lets the column's index find the records (given in small letters, which that
// collation takes as equal to any case); any other is compared folded, by lower(), or
// on a server by its spellings where the server's lower() folds its letters otherwise
// (SqlDialect::foldedOneOf). The values bind from ?3 on, in `values` order.
struct UserCondition {
    std::string sql;
    QStringList values;
};

// Where the report reads its sums: the records themselves, or the day summaries of the
// row column, which hold the same sums per day and exact spelling of the value.
struct ReportSource {
    std::string table;
    std::string row; // the row value, compared as the records' column compares it
    std::string spelling; // the row value as the exact text it is
    std::string column; // the row value's column itself
    std::string day;
    std::string summed;
    std::string period; // the period's condition, ?1 and ?2
};

UserCondition userCondition(
    const SqlDialect& dialect, const ReportSource& source, const QStringList& users)
{
    QStringList ascii;
    QStringList other;
    for (const QString& user : users) {
        const QByteArray bytes = user.toUtf8();
        if (isAscii(std::string_view(bytes.constData(), std::size_t(bytes.size()))))
            ascii << user.toLower();
        else
            other << user;
    }
    std::vector<std::string> terms;
    if (users.isEmpty())
        return {};
    QStringList values = ascii;
    if (!ascii.isEmpty())
        terms.push_back(source.row + " IN " + placeholders(3, ascii.size()));
    if (!other.isEmpty())
        terms.push_back(dialect.foldedOneOf(source.column, other, 3, values));
    const std::string sql
        = terms.size() == 1 ? terms.front() : '(' + terms.front() + " OR " + terms.back() + ')';
    return { sql, values };
}

ReportSource recordsSource(const ReportKind& kind, const SqlDialect& dialect)
{
    const std::string column(fieldName(kind.rowColumn));
    return { "Statistic", dialect.nocase(column), dialect.binary(column), column,
        "substr(date, 1, 10)", std::string(fieldName(kind.summedColumn)),
        "date BETWEEN ?1 AND ?2" };
}

// The summaries are kept in a database file only (see DaySummaries.h).
ReportSource summarySource(const ReportKind& kind)
{
    return { kind.rowColumn == Field::ConnSrcIp ? "SourceDay" : "DestinationDay",
        "address COLLATE NOCASE", "address", "address", "day",
        std::string(fieldName(kind.summedColumn)),
        "day BETWEEN substr(?1, 1, 10) AND substr(?2, 1, 10)" };
}

// The records or summary rows the report counts: within the period, of the chosen users
// or else of no numeric address.
std::string whereSql(const SqlDialect& dialect, const ReportParameters& parameters,
    const ReportSource& source, const UserCondition& users)
{
    const std::string condition = parameters.users.isEmpty()
        ? dialect.likeConstant(source.spelling, "%[0-9].[0-9]%", true)
        : users.sql;
    return " FROM " + source.table + " WHERE " + source.period + " AND " + condition;
}

// One row per value and day, grouped as the column's collation compares the values; of
// the spellings a group holds, the one first in binary order names it, so both sources
// name every group alike.
std::string groupedSql(const SqlDialect& dialect, const ReportParameters& parameters,
    const ReportSource& source, const UserCondition& users)
{
    return "SELECT min(" + source.spelling + "), " + source.day + " AS reportday, sum("
        + source.summed + ")" + whereSql(dialect, parameters, source, users) + " GROUP BY "
        + source.row + ", reportday ORDER BY " + source.row + ", reportday";
}

// The same rows one by one, for sumGroupsInCode.
std::string ungroupedSql(const SqlDialect& dialect, const ReportParameters& parameters,
    const ReportSource& source, const UserCondition& users)
{
    return "SELECT " + source.spelling + ", " + source.day + ", " + source.summed
        + whereSql(dialect, parameters, source, users);
}

} // namespace

ReportTable runReportQuery(Database& database, const ReportParameters& parameters, ReportRead read)
{
    const ReportKind kind = reportKind(parameters.kind);
    const QString lower = parameters.period.lowerBound();
    const QString upper = parameters.period.upperBound();
    // One read for the look for irregular records and the query, so no other program's
    // write can come between them.
    const ReadTogether together(database);
    const SqlDialect dialect = SqlDialect::of(database);
    const bool fromSummaries = read == ReportRead::Best && summariesAnswer(database, lower, upper);
    const ReportSource source = fromSummaries ? summarySource(kind) : recordsSource(kind, dialect);
    const UserCondition users = userCondition(dialect, source, parameters.users);
    const auto prepared = [&](const std::string& sql) {
        Statement query = database.prepare(sql);
        query.bind(1, lower);
        query.bind(2, upper);
        for (qsizetype i = 0; i < users.values.size(); ++i)
            query.bind(int(i) + 3, users.values[i]);
        return query;
    };
    // The summaries hold a few rows per day and user: SQLite groups them at once.
    std::optional<std::vector<ReportGroup>> groups;
    // Summed in our code where that is faster, or where the caller asks for the records
    // one by one.
    const bool inCode
        = read == ReportRead::Records || (read == ReportRead::Best && dialect.groupsFasterInCode());
    if (!fromSummaries && inCode) {
        Statement records = prepared(ungroupedSql(dialect, parameters, source, users));
        groups = sumGroupsInCode(records);
    }
    if (!groups) {
        Statement grouped = prepared(groupedSql(dialect, parameters, source, users));
        grouped.expectFewRows();
        groups = readGroups(grouped);
    }

    // The cells of each row as (day, bytes) in day order, the days collected apart.
    struct Cells {
        ReportTable::Row row;
        QList<std::pair<QString, std::optional<std::int64_t>>> days;
    };
    // Each user under the spelling met first, by its key.
    std::map<std::string, Cells> rows;
    QHash<QString, int> dayColumns;
    for (const ReportGroup& group : *groups) {
        Cells& cells = rows.try_emplace(userKey(group.user), Cells { { group.user, 0, {} }, {} })
                           .first->second;
        cells.days.append({ group.day, group.bytes });
        cells.row.totalBytes = addBytes(cells.row.totalBytes, group.bytes.value_or(0));
        dayColumns.insert(group.day, 0);
    }

    // Days as the date column holds them sort in calendar order.
    QStringList days = dayColumns.keys();
    std::sort(days.begin(), days.end());
    for (int i = 0; i < days.size(); ++i)
        dayColumns[days[i]] = i;

    QList<ReportTable::Row> table;
    table.reserve(rows.size());
    // In the order of the keys: the row values in text order, letter case ignored.
    for (auto& [key, cells] : rows) {
        cells.row.dayBytes.resize(size_t(days.size()));
        for (const auto& [day, bytes] : cells.days) {
            // A day comes once for each spelling of the user that has records on it.
            auto& cell = cells.row.dayBytes[size_t(dayColumns.value(day))];
            if (bytes)
                cell = addBytes(cell.value_or(0), *bytes);
        }
        table.append(std::move(cells.row));
    }
    return ReportTable(std::move(days), std::move(table));
}

} // namespace virel
