#pragma once

#include "store/RowAppender.h"

namespace virel {

class Database;
class RecordBatch;

// Stores batches of parsed records in Statistic, 64 rows to a statement, which spares
// SQLite the set-up of a statement per row.
class RecordWriter {
public:
    explicit RecordWriter(Database& database);

    void store(const RecordBatch& batch);

private:
    static constexpr int kRowsPerStatement = 64;

    void bindRow(RowAppender& appender, int row, const RecordBatch& batch, int batchRow);

    RowAppender m_many;
    RowAppender m_one;
};

} // namespace virel
