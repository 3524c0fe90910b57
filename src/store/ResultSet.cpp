/*
 * Runs a query to its end and copies names and values out, so the result outlives the statement;
 * names are taken before the first step, so a query without rows still has them.
 */
#include "store/ResultSet.h"

#include "store/Database.h"

namespace virel {

ResultSet ResultSet::query(Database& database, std::string_view sql, const QVariantList& values)
{
    Statement statement = database.prepare(sql);
    statement.bindAll(values);
    ResultSet result;
    const int columns = statement.columnCount();
    for (int c = 0; c < columns; ++c)
        result.m_columnNames << statement.columnName(c);
    while (statement.step()) {
        QVariantList row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c)
            row << statement.valueAt(c);
        result.m_rows << std::move(row);
    }
    return result;
}

} // namespace virel
