#pragma once

#include "store/server/PgCopyIn.h"

#include <QByteArray>

#include <optional>
#include <string>
#include <unordered_set>

namespace virel {

class PgConnection;
class RecordBatch;

// Stores batches of parsed records in Statistic on a server store by COPY: the server
// takes them in little more than half the time INSERTs of 64 rows each take
// (bench_serverimport). The batches go into one COPY that stays open from batch to
// batch, so the server stores one batch while the next is parsed and sent (a COPY per
// batch made the import a third slower than that). The partitions of the months the
// dates fall in are made first, in the same transaction, each looked up once per run,
// the open COPY ended for it; a date of no month goes to the partition for odd dates.
// finish() ends the COPY: the records are stored, or the server's reason is thrown.
class ServerRecordWriter {
public:
    explicit ServerRecordWriter(PgConnection& server);

    void store(const RecordBatch& batch);
    void finish();

private:
    void ensureMonths(const RecordBatch& batch);

    PgConnection& m_server;
    std::unordered_set<std::string> m_months;
    QByteArray m_rows;
    std::optional<PgCopyIn> m_copy;
    int m_batchesCopied = 0;
};

} // namespace virel
