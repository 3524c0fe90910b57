/*
 * Fills an empty server store from base.mdb: tables and month partitions first, then records and
 * pairs streamed by COPY, the next keys, the resume point, and a recount of both sides.
 * PgConnection::copyIn() pulls text from the function copyChunks() returns, and each pull steps
 * the base's read further, so the text is built one chunk at a time. The server's writes all come
 * between the start of `writing` and its commit, the last step before returning.
 */
#include "store/server/ServerCopy.h"

#include "core/AppError.h"
#include "core/CrashPoint.h"
#include "store/Database.h"
#include "store/Statement.h"
#include "store/Transaction.h"
#include "store/server/CopyText.h"
#include "store/server/PgConnection.h"
#include "store/server/PgTransaction.h"
#include "store/server/ServerSchema.h"
#include "store/server/ServerTexts.h"
#include "store/server/ServerWriterLock.h"

#include <QSet>

namespace virel {
namespace {

constexpr qsizetype kChunkBytes = 1 << 20;

// One value in COPY's text form: \N for NULL, a text escaped (CopyText.h).
void appendCopyValue(QByteArray& out, Statement& rows, int column)
{
    switch (rows.typeAt(column)) {
    case Statement::ValueType::Null:
        out += "\\N";
        return;
    case Statement::ValueType::Integer:
        out += QByteArray::number(qlonglong(rows.int64At(column)));
        return;
    default:
        break;
    }
    const QByteArray text = rows.bytesAt(column);
    appendCopyText(out, std::string_view(text.constData(), std::size_t(text.size())));
}

// The rows of a whole-table read, as COPY's text in chunks.
std::function<QByteArray()> copyChunks(
    Statement& rows, std::int64_t& copied, const ServerCopyProgress& progress)
{
    // A statement stepped past its end would start again: the last row is remembered.
    return [&rows, &copied, progress, done = false]() mutable {
        QByteArray chunk;
        // The size is tested before each row, so a chunk holds whole rows and may pass 1048576
        // bytes by part of its last one; the extra 4096 bytes leave room for that.
        chunk.reserve(kChunkBytes + 4096);
        while (!done && chunk.size() < kChunkBytes) {
            if (!rows.step()) {
                done = true;
                break;
            }
            for (int column = 0; column < rows.columnCount(); ++column) {
                if (column > 0)
                    chunk += '\t';
                appendCopyValue(chunk, rows, column);
            }
            chunk += '\n';
            // Counts rows as they are written out, for the comparison at the end. With 250000 rows
            // progress is called at 100000 and 200000, not at the final total.
            if (++copied % 100000 == 0 && progress)
                progress(copied);
        }
        // Every row adds at least its line break, so a chunk is empty only when no rows are left,
        // which is what ends copyIn().
        return chunk;
    };
}

bool isEmpty(PgConnection& server, const char* table)
{
    return !server.run(std::string("SELECT EXISTS (SELECT 1 FROM ") + table + ")").isTrueAt(0, 0);
}

// PostgreSQL's sum() over no rows is NULL; it counts as 0 here, as coalesce makes it on the base's
// side.
std::int64_t sumOf(const PgResult& row, int column)
{
    return row.isNull(0, column) ? 0 : row.textAt(0, column).toLongLong();
}

// COPY with explicit ids does not advance the id sequence, so it is set by hand. With a largest id
// of 41 the next key is 42; in an empty table the third argument is false and the next key is 1.
// greatest() keeps the value at 1 or more.
void setNextKey(PgConnection& server, const char* table)
{
    server.run(std::string("SELECT setval(pg_get_serial_sequence('") + table
        + "', 'id'), greatest(coalesce(max(id), 0), 1), max(id) IS NOT NULL) FROM " + table);
}

} // namespace

ServerCopyOutcome copyToServer(
    Database& base, PgConnection& server, const ServerCopyProgress& progress)
{
    // One moment of base.mdb: every read below sees the same records.
    Transaction reading(base, Transaction::Start::Deferred);
    PgTransaction writing(server);
    // The lock comes before the check for emptiness, so another writer that takes it cannot add
    // rows between the check and the commit.
    takeServerWriterLock(server);
    ensureServerSchema(server);
    for (const char* table : { "Statistic", "IPandDomain", "ResumePoint" })
        if (!isEmpty(server, table))
            throw AppError(serverNotEmptyText());

    // Partitions are made before the copy so that records go straight into their months. A date of
    // "2024-03-15" gives "2024-03"; GLOB looks only at the digits, so "2024-13" gets through it
    // and is left to isMonth().
    Statement months = base.prepare("SELECT DISTINCT substr(date, 1, 7) FROM Statistic "
                                    "WHERE date GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]*'");
    while (months.step()) {
        const QString month = months.textAt(0);
        if (isMonth(month))
            ensureMonthPartition(server, month);
    }

    ServerCopyOutcome copied;
    // copyChunks() writes values by position, so the columns here must stay in the same order as
    // in the COPY below.
    Statement records = base.prepare(
        "SELECT id, date, conn, connipproto, connrecvif, connsrcip, connsrcport, conndestif, "
        "conndestip, conndestport, origsent, termsent, rule FROM Statistic ORDER BY id");
    server.copyIn("COPY Statistic (id, date, conn, connipproto, connrecvif, connsrcip, "
                  "connsrcport, conndestif, conndestip, conndestport, origsent, termsent, rule) "
                  "FROM STDIN",
        copyChunks(records, copied.records, progress));
    Statement pairs = base.prepare("SELECT id, RealIP, DomainName FROM IPandDomain ORDER BY id");
    server.copyIn("COPY IPandDomain (id, RealIP, DomainName) FROM STDIN",
        copyChunks(pairs, copied.pairs, {}));
    setNextKey(server, "statistic");
    setNextKey(server, "ipanddomain");

    Statement point = base.prepare("SELECT resumeLine, previousLine, lineOffset, logSize, "
                                   "logInode FROM ResumePoint WHERE id = 1");
    QByteArray resumeLine;
    if (point.step()) {
        // Kept outside the block to be compared with what the server returns after the insert.
        resumeLine = point.bytesAt(0);
        server.run("INSERT INTO ResumePoint (id, resumeLine, previousLine, lineOffset, logSize, "
                   "logInode) VALUES (1, $1, $2, $3, $4, $5)",
            { resumeLine, point.bytesAt(1), qint64(point.int64At(2)), qint64(point.int64At(3)),
                qint64(point.int64At(4)) });
        copied.resumePoint = true;
    }

    // Both sides counted again before anything is kept.
    Statement baseSums = base.prepare("SELECT count(*), coalesce(sum(origsent), 0), "
                                      "coalesce(sum(termsent), 0) FROM Statistic");
    baseSums.step();
    copied.sentBytes = baseSums.int64At(1);
    copied.receivedBytes = baseSums.int64At(2);
    const PgResult serverSums
        = server.run("SELECT count(*), sum(origsent)::text, sum(termsent)::text FROM Statistic");
    Statement basePairs = base.prepare("SELECT count(*) FROM IPandDomain");
    basePairs.step();
    const PgResult serverPairs = server.run("SELECT count(*) FROM IPandDomain");
    const PgResult serverPoint = server.run("SELECT resumeLine FROM ResumePoint WHERE id = 1");
    // The record count must agree three ways: the base's count, the rows streamed and the server's
    // count; the pairs likewise. rowCount() is tested before bytesAt(), so the resume line is read
    // only when its row is there.
    const bool same = baseSums.int64At(0) == copied.records
        && serverSums.int64At(0, 0) == copied.records && sumOf(serverSums, 1) == copied.sentBytes
        && sumOf(serverSums, 2) == copied.receivedBytes && basePairs.int64At(0) == copied.pairs
        && serverPairs.int64At(0, 0) == copied.pairs
        && serverPoint.rowCount() == (copied.resumePoint ? 1 : 0)
        && (!copied.resumePoint || serverPoint.bytesAt(0, 0) == resumeLine);
    if (!same)
        throw AppError(serverCountsDifferText());
    crashPoint("copy.before-commit");
    writing.commit();
    return copied;
}

} // namespace virel
