#pragma once

#include "browser/RowSource.h"
#include "browser/TrafficQuery.h"
#include "store/Database.h"
#include "store/RowsByKey.h"

#include <cstdint>
#include <vector>

namespace virel {

// The rows of the traffic grid for one refresh, read by key. The row count comes from
// the totals pass, so nothing is read until a page is wanted. The keys are read in
// grid order as far as the rows wanted need: those of the first rows when a page near
// the beginning is wanted (all the first screen needs), those of the last rows, read
// backwards, for a page near the end, and only for a page further in the keys of the
// whole result. A sort that no index gives is then sorted once per end, not once per
// page. 4 bytes a row are held (8 in a database whose keys pass 2^32), never the rows
// themselves.
//
// Reading the keys of the last rows or of the whole result sorts it, seconds on a large
// one, so the grid does that through prepareRows off its own thread.
//
// The source reads on a connection of its own, which may be handed with it from the
// thread that made it to the one that shows its rows (one thread at a time). When that
// connection holds a read open (TrafficBrowser starts one for the totals), every key and
// row comes from the records as they were at that moment, so rows that change later (an
// import, a replacement of addresses) are neither repeated nor skipped when the grid is
// scrolled.
class TrafficRowSource : public RowSource {
public:
    // How many keys are read at either end.
    static constexpr int kEndRows = 2048;

    TrafficRowSource(Database database, TrafficQuery query, int rowCount);

    QStringList columnNames() const override { return m_columns; }
    int rowCount() const override { return m_rowCount; }
    QList<QVariantList> readRows(int first, int count) override;
    bool isReadyFor(int first, int count) const override;
    void prepareRows(int first, int count, const JobControl& control) override;

    bool hasAllKeys() const { return m_allRead; }
    // The row that shows the record of this key, or -1 when none does: looked for among
    // the first rows, then among all of them.
    int rowOfKey(std::int64_t key);
    // Reads the keys of every row now, then ends the read the refresh began on the
    // connection (see ReadTogether.h, `nested` as begin() gave it).
    void readAllKeysAndEndRead(bool nested);

private:
    // Which keys a page is looked up by.
    enum class Keys { Head, Tail, All };
    Keys keysFor(int first, int count) const;
    void readKeys(Keys keys, const JobControl* control);
    std::vector<std::int64_t> readEndKeys(bool fromEnd);
    void readAllKeys(const JobControl* control);
    std::int64_t keyAt(std::size_t position) const;
    std::size_t keyCount() const { return m_wideKeys.empty() ? m_keys.size() : m_wideKeys.size(); }
    // Rows by key, for keys[from, from + count) of `keyAt`.
    template <class KeyAt>
    QList<QVariantList> readByKeys(KeyAt keyAt, std::size_t keyCount, std::size_t from, int count);

    Database m_database;
    TrafficQuery m_query;
    int m_rowCount;
    RowsByKey m_records; // after m_database: its statement ends before the connection
    QStringList m_columns;
    std::vector<std::int64_t> m_head; // the first rows' keys, once read
    std::vector<std::int64_t> m_tail; // the last rows' keys, in grid order, once read
    bool m_headRead = false;
    bool m_tailRead = false;
    std::vector<std::uint32_t> m_keys; // all keys, once read
    std::vector<std::int64_t> m_wideKeys; // only once a key does not fit m_keys
    bool m_allRead = false;
};

} // namespace virel
