#pragma once

#include "logimport/ImportRun.h"

#include <cstdint>
#include <memory>

namespace virel {

class Database;
class RecordBatch;

// The import's side of the store, the one place where a database file and a server
// store differ for it: its transaction, how the records go in, and what the store keeps
// beside them.
//
// On a file: the page cache grows with the work (WorkCache.h), the records go in as
// INSERTs of many rows, and the day summaries are kept in the import's own code with the
// triggers set aside (or by the triggers, for measuring). On a server: the records go in
// by COPY into their month's partition, made in the transaction as needed; there are no
// day summaries (readers sum the records), and the change is announced to the windows of
// other desktops (TrafficChange.h), which the server delivers at the commit.
//
// Both hold the store's writer lock from the start (the server's own on a server), and
// roll back whole when destroyed before commit().
class ImportWriter {
public:
    static std::unique_ptr<ImportWriter> begin(Database& database, SummaryUpkeep upkeep);

    virtual ~ImportWriter() = default;

    virtual void store(const RecordBatch& batch) = 0;
    // After the last batch, before the resume point is stored: what the store keeps beside
    // the records is brought up to them.
    virtual void finish() = 0;
    virtual void commit() = 0;
    // The page cache the import had grown to (see WorkCache.h); 0 on a server.
    virtual std::int64_t pageCacheBytes() const = 0;
};

} // namespace virel
