/*
 * Writes a batch's records as rows of Statistic, through a many-row statement while enough rows
 * remain and a one-row statement for the rest. Both go through the same binding, which walks the
 * fields in the order the batch was filled. The summaries, where given, take the same rows in a
 * second pass.
 */
#include "logimport/RecordWriter.h"

#include "core/TrafficFields.h"
#include "logimport/RecordBatch.h"
#include "store/SummaryBatch.h"

namespace virel {

RecordWriter::RecordWriter(Database& database, SummaryBatch* summaries)
    : m_many(database, "Statistic", kFieldNames, kRowsPerStatement)
    , m_one(database, "Statistic", kFieldNames)
    , m_summaries(summaries)
{
}

void RecordWriter::store(const RecordBatch& batch)
{
    int row = 0;
    // With n rows per statement, a batch of 2n + 3 rows takes two full statements here and leaves
    // three rows for the loop below.
    for (; row + kRowsPerStatement <= batch.rows(); row += kRowsPerStatement) {
        for (int r = 0; r < kRowsPerStatement; ++r)
            bindRow(m_many, r, batch, row + r);
        m_many.appendBound();
    }
    for (; row < batch.rows(); ++row) {
        bindRow(m_one, 0, batch, row);
        m_one.appendBound();
    }
    if (!m_summaries)
        return;
    for (row = 0; row < batch.rows(); ++row)
        m_summaries->add(batch.text(row, RecordBatch::positionOf(Field::Date)),
            batch.text(row, RecordBatch::positionOf(Field::ConnSrcIp)),
            batch.text(row, RecordBatch::positionOf(Field::ConnDestIp)),
            batch.number(row, RecordBatch::positionOf(Field::OrigSent)),
            batch.number(row, RecordBatch::positionOf(Field::TermSent)));
    m_summaries->writeIfFull();
}

// Binds record `batchRow` of the batch as row `row` of the appender's statement, in
// the order of the field-name list.
void RecordWriter::bindRow(RowAppender& appender, int row, const RecordBatch& batch, int batchRow)
{
    Statement& insert = appender.statement();
    int text = 0;
    int number = 0;
    // Texts and numbers lie in separate lists, so each has its own counter, moved on only by a
    // field of its kind.
    for (std::size_t i = 0; i < kKeyFieldCount; ++i) {
        const int parameter = appender.parameter(row, int(i));
        if (isNumberField(Field(i)))
            insert.bind(parameter, batch.number(batchRow, number++));
        else
            insert.bindTextView(parameter, batch.text(batchRow, text++));
    }
    insert.bindTextView(
        appender.parameter(row, int(index(Field::Date))), batch.text(batchRow, text));
}

} // namespace virel
