#include "reports/ReportQuery.h"

#include "reports/ReportKind.h"
#include "store/Database.h"
#include "store/Statement.h"

#include <QHash>

#include <algorithm>
#include <string>

namespace virel {
namespace {

// The query groups by the row value in the column's own collation, which folds the
// letters A to Z only; rows that differ just so are one row of the report.
bool sameRowValue(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode();
        char16_t y = b[i].unicode();
        if (x >= u'A' && x <= u'Z')
            x = char16_t(x + (u'a' - u'A'));
        if (y >= u'A' && y <= u'Z')
            y = char16_t(y + (u'a' - u'A'));
        if (x != y)
            return false;
    }
    return true;
}

std::string reportSql(const ReportParameters& parameters)
{
    const ReportKind kind = reportKind(parameters.kind);
    const std::string row(fieldName(kind.rowColumn));
    const std::string summed(fieldName(kind.summedColumn));
    std::string condition;
    if (parameters.users.isEmpty()) {
        condition = row + " NOT LIKE '%[0-9].[0-9]%'";
    } else {
        condition = row + " IN (?3";
        for (qsizetype i = 1; i < parameters.users.size(); ++i)
            condition += ", ?" + std::to_string(i + 3);
        condition += ')';
    }
    return "SELECT " + row + ", substr(date, 1, 10) AS day, sum(" + summed
        + ") FROM Statistic WHERE date BETWEEN ?1 AND ?2 AND " + condition + " GROUP BY " + row
        + ", day ORDER BY " + row + ", day";
}

} // namespace

ReportTable runReportQuery(Database& database, const ReportParameters& parameters)
{
    Statement query = database.prepare(reportSql(parameters));
    query.bind(1, parameters.period.lowerBound());
    query.bind(2, parameters.period.upperBound());
    for (qsizetype i = 0; i < parameters.users.size(); ++i)
        query.bind(int(i) + 3, parameters.users[i]);

    // The cells of each row as (day, bytes) in day order, the days collected apart.
    struct Cells {
        ReportTable::Row row;
        QList<std::pair<QString, std::optional<std::int64_t>>> days;
    };
    QList<Cells> rows;
    QHash<QString, int> dayColumns;
    while (query.step()) {
        const QString user = query.textAt(0);
        if (rows.isEmpty() || !sameRowValue(rows.last().row.user, user))
            rows.append(Cells { { user, 0, {} }, {} });
        const QString day = query.textAt(1);
        std::optional<std::int64_t> bytes;
        if (!query.isNull(2))
            bytes = query.int64At(2);
        rows.last().days.append({ day, bytes });
        rows.last().row.totalBytes += bytes.value_or(0);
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
    for (Cells& cells : rows) {
        cells.row.dayBytes.resize(size_t(days.size()));
        for (const auto& [day, bytes] : cells.days) {
            cells.row.dayBytes[size_t(dayColumns.value(day))] = bytes;
        }
        table.append(std::move(cells.row));
    }
    return ReportTable(std::move(days), std::move(table));
}

} // namespace virel
