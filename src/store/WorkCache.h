#pragma once

#include <cstdint>

namespace virel {

class Database;

// How many bytes of pages a connection may keep in memory for one long piece of work
// that touches `workBytes` of the base at random (an import inserting into the address
// indexes): that much, but never less than the usual cache (Database::kCacheBytes),
// nor more than a quarter of the computer's memory (`physicalBytes`; 0 when unknown,
// which leaves the usual cache) or kMaxWorkCacheBytes. SQLite takes the memory only as
// pages are read or written, so a small piece of work costs no more than its pages.
inline constexpr std::int64_t kMaxWorkCacheBytes = std::int64_t(512) << 20;
std::int64_t workCacheBytes(std::int64_t workBytes, std::int64_t physicalBytes);

// A connection's page cache raised to `bytes` for as long as this lives, where that is
// more than the usual cache; then set back as it was, which gives the memory of the
// pages above it back. A work that fits the usual cache leaves the connection's cache
// as it is.
class WorkCache {
public:
    WorkCache(Database& database, std::int64_t bytes);
    WorkCache(const WorkCache&) = delete;
    WorkCache& operator=(const WorkCache&) = delete;
    ~WorkCache();

private:
    Database& m_database;
    // PRAGMA cache_size as it was: pages, or KiB when negative; 0 when left as it is.
    std::int64_t m_before = 0;
};

// Sets the connection's page cache to `bytes`, counted in KiB whatever the page size.
void setCacheBytes(Database& database, std::int64_t bytes);

} // namespace virel
