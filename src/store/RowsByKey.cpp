/*
 * Prepares one lookup by id and runs it for page after page of keys. The kind of store, read once
 * in the constructor, picks both the statement's text and the method that read() hands the keys
 * to, so the two must change together. Either way the result has one entry per key given, in the
 * same order.
 */
#include "store/RowsByKey.h"

#include "core/AppError.h"
#include "store/Database.h"

#include <unordered_map>

namespace virel {
namespace {

std::string byKeySql(const std::string& table, bool together)
{
    // The keys of a page travel as one array in the server's text form ("{1,2,3}").
    return "SELECT * FROM " + table
        + (together ? " WHERE id = ANY(CAST(? AS bigint[]))" : " WHERE id = ?");
}

QByteArray keyArray(const std::vector<std::int64_t>& keys)
{
    QByteArray text = "{";
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i > 0)
            text += ',';
        text += QByteArray::number(qint64(keys[i]));
    }
    return text + '}';
}

} // namespace

// m_together must stay declared before m_statement: members are initialised in that order, and the
// statement's text depends on it.
RowsByKey::RowsByKey(Database& database, const std::string& table)
    : m_together(database.isServer())
    , m_statement(database.prepare(byKeySql(table, m_together)))
{
    // SELECT * leaves the position of id to the table, and readTogether() needs it to tell which
    // key a row answers.
    for (int c = 0; c < m_statement.columnCount(); ++c)
        if (m_statement.columnName(c).compare(QLatin1String("id"), Qt::CaseInsensitive) == 0)
            m_keyColumn = c;
    if (m_keyColumn < 0)
        throw AppError(
            QStringLiteral("the table %1 has no column id").arg(QString::fromStdString(table)));
    // A page is a few dozen rows: one result, not a cursor.
    m_statement.expectFewRows();
}

QStringList RowsByKey::columnNames() const
{
    QStringList names;
    for (int c = 0; c < m_statement.columnCount(); ++c)
        names << m_statement.columnName(c);
    return names;
}

QList<QVariantList> RowsByKey::read(const std::vector<std::int64_t>& keys)
{
    if (keys.empty())
        return {};
    try {
        return m_together ? readTogether(keys) : readOneByOne(keys);
    } catch (...) {
        // Ready for the next page once the store answers again.
        m_statement.reset();
        throw;
    }
}

QVariantList RowsByKey::currentRow() const
{
    QVariantList row;
    const int columns = m_statement.columnCount();
    row.reserve(columns);
    for (int c = 0; c < columns; ++c)
        row << m_statement.valueAt(c);
    return row;
}

QList<QVariantList> RowsByKey::readOneByOne(const std::vector<std::int64_t>& keys)
{
    QList<QVariantList> rows;
    rows.reserve(qsizetype(keys.size()));
    for (const std::int64_t key : keys) {
        m_statement.bind(1, key);
        rows << (m_statement.step() ? currentRow() : QVariantList());
        // SQLite refuses new bindings on a statement that is stepped but not reset, so this comes
        // before the next key; currentRow() has copied the values by then.
        m_statement.reset();
    }
    return rows;
}

// The server returns matches in no promised order and each record once, so they are gathered by
// key first. Keys 7, 3, 7 with no record 3 give row 7, an empty row, and row 7 again.
QList<QVariantList> RowsByKey::readTogether(const std::vector<std::int64_t>& keys)
{
    m_statement.bind(1, QString::fromLatin1(keyArray(keys)));
    std::unordered_map<std::int64_t, QVariantList> found;
    found.reserve(keys.size());
    while (m_statement.step())
        found.emplace(m_statement.int64At(m_keyColumn), currentRow());
    m_statement.reset();
    QList<QVariantList> rows;
    rows.reserve(qsizetype(keys.size()));
    for (const std::int64_t key : keys) {
        const auto row = found.find(key);
        rows << (row == found.end() ? QVariantList() : row->second);
    }
    return rows;
}

} // namespace virel
