#pragma once

#include "store/Statement.h"

#include <QList>
#include <QStringList>
#include <QVariantList>

#include <cstdint>
#include <string>
#include <vector>

namespace virel {

class Database;

// The records of a table looked up by their keys (its id column), a page at a time, in
// the order the keys are given: a key whose record is gone gives an empty row. The
// statement is prepared once and kept, reset between pages, so it holds no read open.
//
// Each engine gets the page its fastest way: a database file one indexed lookup per key
// (SQLite answers each in microseconds, in this process); a server every key of the
// page in one statement (id = ANY of the keys as one array value), one round trip a
// page instead of a query per key, the page's order restored here.
class RowsByKey {
public:
    RowsByKey(Database& database, const std::string& table);

    QStringList columnNames() const;
    QList<QVariantList> read(const std::vector<std::int64_t>& keys);

private:
    QList<QVariantList> readOneByOne(const std::vector<std::int64_t>& keys);
    QList<QVariantList> readTogether(const std::vector<std::int64_t>& keys);
    QVariantList currentRow() const;

    bool m_together;
    Statement m_statement;
    int m_keyColumn = -1;
};

} // namespace virel
