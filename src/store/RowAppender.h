#pragma once

#include "store/Statement.h"

#include <QVariantList>

#include <span>
#include <string_view>

namespace virel {

class Database;

// Appends rows to one table given the names of the columns to fill; columns not
// named get their defaults, the key column its next number. Table and column names
// come from the application's fixed lists, never from outside input.
class RowAppender {
public:
    // With more than one row per statement, each appendBound() stores that many rows
    // at once, which spares SQLite the set-up of a statement per row.
    RowAppender(Database& database, std::string_view table,
        std::span<const std::string_view> columns, int rowsPerStatement = 1);

    void append(const QVariantList& values);

    // For hot loops: bind the values on statement(), row after row in column order
    // (see parameter()), then appendBound().
    Statement& statement() { return m_insert; }
    int parameter(int row, int column) const { return row * m_columns + column + 1; }
    void appendBound() { m_insert.run(); }

private:
    Statement m_insert;
    int m_columns;
};

} // namespace virel
