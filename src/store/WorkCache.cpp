#include "store/WorkCache.h"

#include "store/Database.h"

#include <sqlite3.h>

#include <algorithm>
#include <exception>
#include <string>

namespace virel {
namespace {

void setCacheSize(Database& database, std::int64_t size)
{
    database.runScript("PRAGMA cache_size = " + std::to_string(size));
}

constexpr std::int64_t kItemsPerMiss = 64;

// Pages this connection has read in since it opened.
std::int64_t cacheMisses(Database& database)
{
    int now = 0;
    int highest = 0;
    sqlite3_db_status(database.handle(), SQLITE_DBSTATUS_CACHE_MISS, &now, &highest, 0);
    return now;
}

} // namespace

std::int64_t workCacheBound(std::int64_t physicalBytes)
{
    return std::max(Database::kCacheBytes, std::min(kMaxWorkCacheBytes, physicalBytes / 4));
}

void setCacheBytes(Database& database, std::int64_t bytes)
{
    if (database.isServer())
        return;
    // A negative size counts KiB instead of pages.
    setCacheSize(database, -std::max<std::int64_t>(bytes / 1024, 1));
}

WorkCache::WorkCache(Database& database, std::int64_t bound)
    : m_database(database)
    , m_bound(bound)
    , m_bytes(Database::kCacheBytes)
{
    if (m_database.isServer())
        return;
    Statement size = m_database.prepare("PRAGMA cache_size");
    m_before = size.step() ? size.int64At(0) : 0;
    size.reset();
    m_missesBefore = cacheMisses(m_database);
}

void WorkCache::adjust(std::int64_t itemsSince)
{
    if (m_database.isServer())
        return;
    const std::int64_t misses = cacheMisses(m_database);
    // Reading a page in from the system's file cache costs about what storing a record
    // does; an import that only appends reads next to none.
    const bool missing = (misses - m_missesBefore) * kItemsPerMiss > itemsSince;
    m_missesBefore = misses;
    if (!missing || m_bytes >= m_bound)
        return;
    m_bytes = std::min(m_bound, m_bytes * 2);
    setCacheBytes(m_database, m_bytes);
}

WorkCache::~WorkCache()
{
    // Shrinking the cache only drops pages, dirty ones written first as on any
    // eviction: a failure here loses nothing, and must not end the process.
    if (m_bytes == Database::kCacheBytes)
        return;
    try {
        setCacheSize(m_database, m_before);
    } catch (const std::exception&) {
    }
}

} // namespace virel
