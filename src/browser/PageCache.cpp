/*
 * Holds a few pages of rows in a flat list and stamps each page from one running counter when it
 * is found or stored, so the lowest stamp marks the page to give up.
 */
#include "browser/PageCache.h"

#include <algorithm>
#include <utility>

namespace virel {

// At least one page: with zero, insert would look for the oldest entry of an empty list.
PageCache::PageCache(int capacity)
    : m_capacity(std::max(1, capacity))
{
}

const PageCache::Rows* PageCache::find(int page)
{
    for (Entry& entry : m_entries) {
        if (entry.page == page) {
            entry.lastUse = ++m_clock;
            // The pointer leads into the list, so it is good only until the next insert or reset.
            return &entry.rows;
        }
    }
    return nullptr;
}

bool PageCache::insert(std::uint64_t generation, int page, Rows rows)
{
    if (generation != m_generation)
        return false;
    for (Entry& entry : m_entries) {
        if (entry.page == page) {
            entry.rows = std::move(rows);
            entry.lastUse = ++m_clock;
            return true;
        }
    }
    if (m_entries.size() >= m_capacity) {
        const auto oldest = std::min_element(m_entries.begin(), m_entries.end(),
            [](const Entry& a, const Entry& b) { return a.lastUse < b.lastUse; });
        m_entries.erase(oldest);
    }
    m_entries.push_back({ page, ++m_clock, std::move(rows) });
    return true;
}

void PageCache::reset()
{
    m_entries.clear();
    ++m_generation;
}

} // namespace virel
