#pragma once

#include <QByteArray>

#include <string>
#include <unordered_set>

namespace virel {

class PgConnection;
class RecordBatch;

// Stores batches of parsed records in Statistic on a server store, each batch as one
// COPY: the server takes a million records in about three quarters of the time INSERTs
// of 64 rows each take (bench_serverimport), with one round trip per batch instead of
// sixteen. The partitions of the months the batch's dates fall in are made first, in
// the same transaction, each looked up once per run; a date of no month goes to the
// partition for odd dates.
class ServerRecordWriter {
public:
    explicit ServerRecordWriter(PgConnection& server);

    void store(const RecordBatch& batch);

private:
    void ensureMonths(const RecordBatch& batch);

    PgConnection& m_server;
    std::unordered_set<std::string> m_months;
    QByteArray m_rows;
    int m_batchesCopied = 0;
};

} // namespace virel
