#pragma once

#include "store/RowAppender.h"

namespace virel {

class Database;
class RecordBatch;
class SummaryBatch;

// Stores batches of parsed records in Statistic, 64 rows to a statement, which spares
// SQLite the set-up of a statement per row. Given `summaries`, it adds each batch to
// the day summaries too (the caller writes what they hold last, SummaryBatch::write).
class RecordWriter {
public:
    explicit RecordWriter(Database& database, SummaryBatch* summaries = nullptr);

    void store(const RecordBatch& batch);

private:
    static constexpr int kRowsPerStatement = 64;

    void bindRow(RowAppender& appender, int row, const RecordBatch& batch, int batchRow);

    RowAppender m_many;
    RowAppender m_one;
    SummaryBatch* m_summaries;
};

} // namespace virel
