#include "browser/TrafficRowSource.h"

#include "store/Database.h"

#include <algorithm>
#include <climits>

namespace virel {
namespace {

QVariantList currentRow(const Statement& statement, int columns)
{
    QVariantList row;
    row.reserve(columns);
    for (int c = 0; c < columns; ++c)
        row << statement.valueAt(c);
    return row;
}

} // namespace

TrafficRowSource::TrafficRowSource(Database& database, TrafficQuery query, int rowCount)
    : m_database(database)
    , m_query(std::move(query))
    , m_rowCount(std::max(0, rowCount))
{
    const Statement statement = m_database.prepare("SELECT * FROM Statistic LIMIT 0");
    for (int c = 0; c < statement.columnCount(); ++c)
        m_columns << statement.columnName(c);
}

QList<QVariantList> TrafficRowSource::readRows(int first, int count)
{
    count = std::clamp(count, 0, m_rowCount - first);
    if (count <= 0 || first < 0)
        return {};
    const int fromEnd = m_rowCount - (first + count);
    if (m_keysRead || std::min(first, fromEnd) > kOffsetReach)
        return readByKeys(first, count);
    return readByOffset(first, count);
}

QList<QVariantList> TrafficRowSource::readByOffset(int first, int count)
{
    const int fromEnd = m_rowCount - (first + count);
    const bool backwards = fromEnd < first;
    Statement statement = m_database.prepare(m_query.pageSql(backwards));
    const QVariantList& values = m_query.values();
    for (int i = 0; i < values.size(); ++i)
        statement.bind(i + 1, values[i]);
    statement.bind(int(values.size()) + 1, std::int64_t(count));
    statement.bind(int(values.size()) + 2, std::int64_t(backwards ? fromEnd : first));
    const int columns = statement.columnCount();
    QList<QVariantList> rows;
    rows.reserve(count);
    while (statement.step())
        rows << currentRow(statement, columns);
    statement.reset();
    if (backwards)
        std::reverse(rows.begin(), rows.end());
    return rows;
}

void TrafficRowSource::readKeys()
{
    Statement statement = m_database.prepare(m_query.keysSql());
    statement.bindAll(m_query.values());
    m_keys.clear();
    m_wideKeys.clear();
    m_keys.reserve(std::size_t(m_rowCount));
    while (statement.step()) {
        const std::int64_t key = statement.int64At(0);
        if (m_wideKeys.empty() && key >= 0 && key <= std::int64_t(UINT32_MAX)) {
            m_keys.push_back(std::uint32_t(key));
            continue;
        }
        if (m_wideKeys.empty()) {
            m_wideKeys.reserve(std::size_t(m_rowCount));
            m_wideKeys.assign(m_keys.begin(), m_keys.end());
            m_keys = {};
        }
        m_wideKeys.push_back(key);
    }
    statement.reset();
    m_keysRead = true;
}

std::int64_t TrafficRowSource::keyAt(std::size_t position) const
{
    return m_wideKeys.empty() ? std::int64_t(m_keys[position]) : m_wideKeys[position];
}

QList<QVariantList> TrafficRowSource::readByKeys(int first, int count)
{
    if (!m_keysRead)
        readKeys();
    Statement statement = m_database.prepare("SELECT * FROM Statistic WHERE id = ?");
    const int columns = statement.columnCount();
    QList<QVariantList> rows;
    rows.reserve(count);
    const std::size_t end = std::min(keyCount(), std::size_t(first) + std::size_t(count));
    for (std::size_t i = std::size_t(first); i < end; ++i) {
        statement.bind(1, keyAt(i));
        // A record that is gone since the refresh leaves its row empty.
        rows << (statement.step() ? currentRow(statement, columns) : QVariantList());
        statement.reset();
    }
    return rows;
}

} // namespace virel
