#pragma once

#include <cstdint>

namespace virel {

class Database;

// The most a connection's page cache may grow to for one long piece of work: a quarter
// of the computer's memory (`physicalBytes`; 0 when unknown, which leaves the usual
// cache), and never more than kMaxWorkCacheBytes.
inline constexpr std::int64_t kMaxWorkCacheBytes = std::int64_t(512) << 20;
std::int64_t workCacheBound(std::int64_t physicalBytes);

// A connection's page cache for one long piece of work that may walk pages at random
// (an import inserting records of many addresses all over the address indexes): it
// starts at the connection's own size and doubles from the usual one, up to `bound`,
// whenever the work has had to read in more than one page per 64 items since the last
// look. An import of a few hundred addresses only appends, reads next to nothing in and
// keeps the usual cache (a larger one would only hold more of its new pages, which all
// stay in the cache until its commit); one of hundreds of thousands gets room for its
// indexes. When it ends the cache is set back as it was, which
// gives the memory of the pages above it back. On a server store it does nothing: the
// server keeps its own cache.
class WorkCache {
public:
    WorkCache(Database& database, std::int64_t bound);
    WorkCache(const WorkCache&) = delete;
    WorkCache& operator=(const WorkCache&) = delete;
    ~WorkCache();

    // Called now and then with the items done since the last call.
    void adjust(std::int64_t itemsSince);
    std::int64_t bytes() const { return m_bytes; }

private:
    Database& m_database;
    std::int64_t m_bound;
    std::int64_t m_bytes;
    std::int64_t m_missesBefore = 0;
    // PRAGMA cache_size as it was: pages, or KiB when negative.
    std::int64_t m_before = 0;
};

// Sets the connection's page cache to `bytes`, counted in KiB whatever the page size.
void setCacheBytes(Database& database, std::int64_t bytes);

} // namespace virel
