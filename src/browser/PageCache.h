#pragma once

#include <QList>
#include <QVariantList>

#include <cstdint>

namespace virel {

// The few pages of a lazily read result that were used last. Pages belong to a
// generation: reset() starts a new one, and a page read for an older generation (one
// that was under way when the result changed) is dropped instead of stored.
class PageCache {
public:
    using Rows = QList<QVariantList>;

    explicit PageCache(int capacity);

    // The page's rows, marked as used just now; nullptr when the page is not held.
    const Rows* find(int page);
    // Stores a page read for `generation`, pushing out the page used longest ago when
    // the cache is full; returns false (and stores nothing) for a stale generation.
    bool insert(std::uint64_t generation, int page, Rows rows);
    void reset();

    std::uint64_t generation() const { return m_generation; }
    int size() const { return int(m_entries.size()); }
    int capacity() const { return m_capacity; }

private:
    struct Entry {
        int page;
        std::uint64_t lastUse;
        Rows rows;
    };

    int m_capacity;
    std::uint64_t m_generation = 0;
    std::uint64_t m_clock = 0;
    QList<Entry> m_entries;
};

} // namespace virel
