/*
 * Builds one INSERT text with a placeholder for each value, prepares it in the constructor and
 * runs that statement again for each batch. SQL takes no parameter in place of a table or column
 * name, so names are checked and spliced into the text, while values travel as bindings.
 */
#include "store/RowAppender.h"

#include "core/AppError.h"
#include "store/Database.h"

#include <string>

namespace virel {
namespace {

bool isPlainIdentifier(std::string_view name)
{
    if (name.empty())
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        if (!letter && !(i > 0 && c >= '0' && c <= '9'))
            return false;
    }
    return true;
}

// Columns a and b of table t with rows = 2 give "INSERT INTO t (a, b) VALUES (?, ?), (?, ?)": the
// placeholders count 1 to 4 row after row, which is the numbering parameter() computes. A rows
// value below 1 still gives one group.
std::string insertSql(std::string_view table, std::span<const std::string_view> columns, int rows)
{
    if (!isPlainIdentifier(table) || columns.empty())
        throw AppError(QStringLiteral("append: bad table name"));
    // Names stay unquoted: both engines then find a table or column whatever its letter
    // case (a server folds unquoted names, and a quoted "Statistic" would miss its
    // statistic).
    std::string sql = "INSERT INTO " + std::string(table) + " (";
    std::string row = "(";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (!isPlainIdentifier(columns[i]))
            throw AppError(QStringLiteral("append: bad column name"));
        sql += (i ? ", " : "") + std::string(columns[i]);
        row += i ? ", ?" : "?";
    }
    row += ")";
    sql += ") VALUES " + row;
    for (int r = 1; r < rows; ++r)
        sql += ", " + row;
    return sql;
}

} // namespace

RowAppender::RowAppender(Database& database, std::string_view table,
    std::span<const std::string_view> columns, int rowsPerStatement)
    : m_insert(database.prepare(insertSql(table, columns, rowsPerStatement)))
    , m_columns(int(columns.size()))
{
}

void RowAppender::append(const QVariantList& values)
{
    m_insert.bindAll(values);
    m_insert.run();
}

} // namespace virel
