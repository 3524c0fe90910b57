#include "reports/ReportQuery.h"

#include "core/LegacyText.h"
#include "reports/ReportKind.h"
#include "store/AccessLike.h"
#include "store/Database.h"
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
    const QByteArray bytes = user.toUtf8();
    return caseFolded(std::string_view(bytes.constData(), std::size_t(bytes.size())));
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
// lets the column's index find the records; any other is compared folded, by lower().
// The values bind from ?3 on, in `values` order.
struct UserCondition {
    std::string sql;
    QStringList values;
};

UserCondition userCondition(const std::string& row, const QStringList& users)
{
    QStringList ascii;
    QStringList folded;
    for (const QString& user : users) {
        const QByteArray bytes = user.toUtf8();
        if (isAscii(std::string_view(bytes.constData(), std::size_t(bytes.size()))))
            ascii << user;
        else
            folded << QString::fromStdString(userKey(user));
    }
    std::vector<std::string> terms;
    if (users.isEmpty())
        return {};
    if (!ascii.isEmpty())
        terms.push_back(row + " IN " + placeholders(3, ascii.size()));
    if (!folded.isEmpty())
        terms.push_back("lower(" + row + ") IN " + placeholders(3 + ascii.size(), folded.size()));
    const std::string sql
        = terms.size() == 1 ? terms.front() : '(' + terms.front() + " OR " + terms.back() + ')';
    return { sql, ascii + folded };
}

std::string reportSql(const ReportParameters& parameters, const UserCondition& users)
{
    const ReportKind kind = reportKind(parameters.kind);
    const std::string row(fieldName(kind.rowColumn));
    const std::string summed(fieldName(kind.summedColumn));
    const std::string condition
        = parameters.users.isEmpty() ? row + " NOT LIKE '%[0-9].[0-9]%'" : users.sql;
    return "SELECT " + row + ", substr(date, 1, 10) AS day, sum(" + summed
        + ") FROM Statistic WHERE date BETWEEN ?1 AND ?2 AND " + condition + " GROUP BY " + row
        + ", day ORDER BY " + row + ", day";
}

} // namespace

ReportTable runReportQuery(Database& database, const ReportParameters& parameters)
{
    const std::string row(fieldName(reportKind(parameters.kind).rowColumn));
    const UserCondition users = userCondition(row, parameters.users);
    Statement query = database.prepare(reportSql(parameters, users));
    query.bind(1, parameters.period.lowerBound());
    query.bind(2, parameters.period.upperBound());
    for (qsizetype i = 0; i < users.values.size(); ++i)
        query.bind(int(i) + 3, users.values[i]);

    // The cells of each row as (day, bytes) in day order, the days collected apart.
    struct Cells {
        ReportTable::Row row;
        QList<std::pair<QString, std::optional<std::int64_t>>> days;
    };
    // Each user under the spelling met first, by its key.
    std::map<std::string, Cells> rows;
    QHash<QString, int> dayColumns;
    while (query.step()) {
        const QString user = query.textAt(0);
        Cells& cells = rows.try_emplace(userKey(user), Cells { { user, 0, {} }, {} }).first->second;
        const QString day = query.textAt(1);
        std::optional<std::int64_t> bytes;
        if (!query.isNull(2))
            bytes = query.int64At(2);
        cells.days.append({ day, bytes });
        cells.row.totalBytes += bytes.value_or(0);
        dayColumns.insert(day, 0);
    }
    query.reset();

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
                cell = cell.value_or(0) + *bytes;
        }
        table.append(std::move(cells.row));
    }
    return ReportTable(std::move(days), std::move(table));
}

} // namespace virel
