#pragma once

#include "browser/RowSource.h"
#include "browser/TrafficQuery.h"

#include <cstdint>
#include <vector>

namespace virel {

class Database;

// The rows of the traffic grid for one refresh. The row count comes from the totals
// pass, so nothing is read until a page is wanted. Pages near either end are read
// straight from the record query (from its end backwards for the last rows), which is
// all the first screen and a jump to the last row need. A page further in first reads
// the keys of the whole result once, in grid order, and from then on every page is
// read by key: 4 bytes a row are held (8 in a database whose keys pass 2^32), never
// the rows themselves.
//
// The database must stay open while the source lives.
class TrafficRowSource : public RowSource {
public:
    // Pages closer than this to an end are read by offset; it costs walking that many
    // rows, about what reading one page by key costs.
    static constexpr int kOffsetReach = 2048;

    TrafficRowSource(Database& database, TrafficQuery query, int rowCount);

    QStringList columnNames() const override { return m_columns; }
    int rowCount() const override { return m_rowCount; }
    QList<QVariantList> readRows(int first, int count) override;

    bool hasKeys() const { return m_keysRead; }

private:
    QList<QVariantList> readByOffset(int first, int count);
    QList<QVariantList> readByKeys(int first, int count);
    void readKeys();
    std::int64_t keyAt(std::size_t position) const;
    std::size_t keyCount() const { return m_wideKeys.empty() ? m_keys.size() : m_wideKeys.size(); }

    Database& m_database;
    TrafficQuery m_query;
    int m_rowCount;
    QStringList m_columns;
    std::vector<std::uint32_t> m_keys;
    std::vector<std::int64_t> m_wideKeys; // only once a key does not fit m_keys
    bool m_keysRead = false;
};

} // namespace virel
