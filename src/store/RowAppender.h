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
    RowAppender(const Database& database, std::string_view table,
                std::span<const std::string_view> columns);

    void append(const QVariantList& values);

    // For hot loops: bind the values on statement() in column order, then appendBound().
    Statement& statement() { return m_insert; }
    void appendBound() { m_insert.run(); }

private:
    Statement m_insert;
};

} // namespace virel
