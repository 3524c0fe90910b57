#include "logimport/ServerRecordWriter.h"

#include "core/CrashPoint.h"
#include "core/TrafficFields.h"
#include "logimport/RecordBatch.h"
#include "store/server/CopyText.h"
#include "store/server/PgConnection.h"
#include "store/server/ServerSchema.h"

#include <QByteArrayView>
#include <QString>

namespace virel {
namespace {

std::string copySql()
{
    std::string sql = "COPY Statistic (";
    for (std::size_t i = 0; i < kFieldNames.size(); ++i)
        sql += (i ? ", " : "") + std::string(kFieldNames[i]);
    return sql + ") FROM STDIN";
}

// The server keeps only UTF-8 text without NUL characters, and would refuse the whole
// import for one odd byte of a damaged log line (the file keeps such bytes as they
// are): those bytes become U+FFFD, the rest of the record stays.
void appendServerText(QByteArray& out, std::string_view text)
{
    const QByteArrayView bytes(text.data(), qsizetype(text.size()));
    if (bytes.isValidUtf8() && !bytes.contains('\0')) {
        appendCopyText(out, text);
        return;
    }
    QString readable = QString::fromUtf8(bytes);
    readable.replace(QChar(u'\0'), QChar::ReplacementCharacter);
    const QByteArray utf8 = readable.toUtf8();
    appendCopyText(out, std::string_view(utf8.constData(), std::size_t(utf8.size())));
}

} // namespace

ServerRecordWriter::ServerRecordWriter(PgConnection& server)
    : m_server(server)
{
}

void ServerRecordWriter::store(const RecordBatch& batch)
{
    if (batch.rows() == 0)
        return;
    ensureMonths(batch);
    m_rows.clear();
    for (int row = 0; row < batch.rows(); ++row) {
        for (std::size_t i = 0; i < kFieldNames.size(); ++i) {
            if (i > 0)
                m_rows += '\t';
            const int position = RecordBatch::positionOf(Field(i));
            if (isNumberField(Field(i)))
                m_rows += QByteArray::number(qlonglong(batch.number(row, position)));
            else
                appendServerText(m_rows, batch.text(row, position));
        }
        m_rows += '\n';
    }
    static const std::string sql = copySql();
    if (!m_copy)
        m_copy.emplace(m_server, sql);
    m_copy->send(m_rows);
    // The batch's rows are sent, the copy still open: from the second batch on, so that
    // the open copy holds whole batches before this one too.
    if (++m_batchesCopied > 1)
        crashPoint("import.inside-copy");
}

void ServerRecordWriter::finish()
{
    if (!m_copy)
        return;
    m_copy->finish();
    m_copy.reset();
}

void ServerRecordWriter::ensureMonths(const RecordBatch& batch)
{
    constexpr int date = RecordBatch::positionOf(Field::Date);
    for (int row = 0; row < batch.rows(); ++row) {
        const std::string_view month = batch.text(row, date).substr(0, 7);
        if (m_months.contains(std::string(month)))
            continue;
        const QString text = QString::fromUtf8(month.data(), qsizetype(month.size()));
        if (isMonth(text)) {
            finish(); // the connection runs nothing else while a COPY is open
            ensureMonthPartition(m_server, text);
        }
        m_months.emplace(month);
    }
}

} // namespace virel
