#include "store/WorkCache.h"

#include "store/Database.h"

#include <algorithm>
#include <exception>
#include <string>

namespace virel {
namespace {

void setCacheSize(Database& database, std::int64_t size)
{
    database.runScript("PRAGMA cache_size = " + std::to_string(size));
}

} // namespace

std::int64_t workCacheBytes(std::int64_t workBytes, std::int64_t physicalBytes)
{
    const std::int64_t bound = std::min(kMaxWorkCacheBytes, physicalBytes / 4);
    return std::max(Database::kCacheBytes, std::min(workBytes, bound));
}

void setCacheBytes(Database& database, std::int64_t bytes)
{
    // A negative size counts KiB instead of pages.
    setCacheSize(database, -std::max<std::int64_t>(bytes / 1024, 1));
}

WorkCache::WorkCache(Database& database, std::int64_t bytes)
    : m_database(database)
{
    if (bytes <= Database::kCacheBytes)
        return;
    Statement size = m_database.prepare("PRAGMA cache_size");
    m_before = size.step() ? size.int64At(0) : 0;
    size.reset();
    if (m_before != 0)
        setCacheBytes(m_database, bytes);
}

WorkCache::~WorkCache()
{
    // Shrinking the cache only drops pages, dirty ones written first as on any
    // eviction: a failure here loses nothing, and must not end the process.
    if (m_before == 0)
        return;
    try {
        setCacheSize(m_database, m_before);
    } catch (const std::exception&) {
    }
}

} // namespace virel
