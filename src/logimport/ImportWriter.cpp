#include "logimport/ImportWriter.h"

#include "core/PhysicalMemory.h"
#include "logimport/RecordBatch.h"
#include "logimport/RecordWriter.h"
#include "logimport/ServerRecordWriter.h"
#include "store/Database.h"
#include "store/DaySummaries.h"
#include "store/SummaryBatch.h"
#include "store/Transaction.h"
#include "store/WorkCache.h"
#include "store/server/TrafficChange.h"

#include <optional>

namespace virel {
namespace {

// Records between two looks at how often the page cache had to read pages in.
constexpr qint64 kCacheLookEvery = 16384;

// Members in the order they are made; destroyed the other way round, so the triggers
// are put back inside the transaction and the cache is given back only after the commit
// (shrinking it before would write the records' pages out twice).
class FileImportWriter final : public ImportWriter {
public:
    FileImportWriter(Database& database, SummaryUpkeep upkeep)
        : m_database(database)
        , m_cache(database, workCacheBound(physicalMemoryBytes()))
        , m_transaction(database)
    {
        if (upkeep == SummaryUpkeep::Batched) {
            ensureDaySummaries(database);
            m_triggersAside.emplace(database);
            m_summaries.emplace(database);
            // The key of the last record before the import: ours come after it.
            Statement last = database.prepare("SELECT coalesce(max(id), 0) FROM Statistic");
            m_lastKeyBefore = last.step() ? last.int64At(0) : 0;
        }
        m_writer.emplace(database, m_summaries ? &*m_summaries : nullptr);
    }

    void store(const RecordBatch& batch) override
    {
        m_writer->store(batch);
        m_sinceCacheLook += batch.rows();
        if (m_sinceCacheLook >= kCacheLookEvery) {
            m_cache.adjust(m_sinceCacheLook);
            m_sinceCacheLook = 0;
        }
    }

    void finish() override
    {
        if (m_summaries) {
            m_summaries->write();
            if (m_summaries->sawIrregular())
                addIrregularRecords(m_database, m_lastKeyBefore);
        }
        if (m_triggersAside)
            m_triggersAside->restore();
    }

    void commit() override { m_transaction.commit(); }
    std::int64_t pageCacheBytes() const override { return m_cache.bytes(); }

private:
    Database& m_database;
    WorkCache m_cache;
    Transaction m_transaction;
    std::optional<SummaryTriggersAside> m_triggersAside;
    std::optional<SummaryBatch> m_summaries;
    std::optional<RecordWriter> m_writer;
    std::int64_t m_lastKeyBefore = 0;
    qint64 m_sinceCacheLook = 0;
};

class ServerImportWriter final : public ImportWriter {
public:
    explicit ServerImportWriter(Database& database)
        : m_transaction(database)
        , m_writer(database.serverConnection())
        , m_server(database.serverConnection())
    {
    }

    void store(const RecordBatch& batch) override { m_writer.store(batch); }
    void finish() override
    {
        m_writer.finish();
        announceTrafficChange(m_server);
    }
    void commit() override { m_transaction.commit(); }
    std::int64_t pageCacheBytes() const override { return 0; }

private:
    Transaction m_transaction;
    ServerRecordWriter m_writer;
    PgConnection& m_server;
};

} // namespace

std::unique_ptr<ImportWriter> ImportWriter::begin(Database& database, SummaryUpkeep upkeep)
{
    if (database.isServer())
        return std::make_unique<ServerImportWriter>(database);
    return std::make_unique<FileImportWriter>(database, upkeep);
}

} // namespace virel
