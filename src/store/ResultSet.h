#pragma once

#include <QList>
#include <QStringList>
#include <QVariant>

#include <string_view>

namespace virel {

class Database;

// The rows of one query, read at once: row count known, values by row and column
// position in the query's own order. Meant for small results (name pairs, totals);
// the traffic grid pages through its rows instead.
class ResultSet {
public:
    static ResultSet query(
        Database& database, std::string_view sql, const QVariantList& values = {});

    qsizetype rowCount() const { return m_rows.size(); }
    int columnCount() const { return int(m_columnNames.size()); }
    const QStringList& columnNames() const { return m_columnNames; }
    const QList<QVariantList>& rows() const { return m_rows; }
    const QVariant& value(qsizetype row, int column) const { return m_rows[row][column]; }

private:
    QStringList m_columnNames;
    QList<QVariantList> m_rows;
};

} // namespace virel
