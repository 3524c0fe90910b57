/*
 * Imports a log into the database while a second thread parses it. Each parsed batch is stored,
 * counted and handed back for reuse, until none is left. The totals and the new resume point are
 * then written, and the commit comes last.
 */
#include "logimport/ImportRun.h"

#include "core/CrashPoint.h"
#include "logimport/ImportWriter.h"
#include "logimport/NameSubstitution.h"
#include "logimport/ParsingThread.h"
#include "logimport/ResumePoint.h"
#include "store/Database.h"
#include "store/ResultSet.h"

#include <memory>
#include <string>

namespace virel {
namespace {

constexpr qint64 kProgressEvery = 100;

NameSubstitution loadNames(Database& database)
{
    // Read into memory before parsing starts, so the parser gets a list of its own and needs no
    // query.
    const ResultSet pairs
        = ResultSet::query(database, "select * from IPandDomain order by domainname");
    std::vector<NameSubstitution::Pair> snapshot;
    snapshot.reserve(size_t(pairs.rowCount()));
    for (const QVariantList& row : pairs.rows())
        snapshot.emplace_back(row[1].toString().toStdString(), row[2].toString().toStdString());
    return NameSubstitution(snapshot);
}

} // namespace

ImportResult importLog(Database& database, const QString& logPath, QByteArray resumeLine,
    const ImportProgress& progress, SummaryUpkeep upkeep)
{
    ImportResult result;
    std::unique_ptr<ImportWriter> writer = ImportWriter::begin(database, upkeep);
    // Where the latest import found this line, if it is the line it stopped at.
    std::optional<LogPlace> kept;
    // The stored place is used only if its line equals the given one byte for byte; otherwise the
    // parser gets no place.
    if (const std::optional<ResumePoint> stored = readResumePoint(database);
        stored && stored->resumeLine == resumeLine)
        kept = stored->place;
    const LogPlace log = identifyLog(logPath);
    LogScanSummary summary;
    {
        // The store's work here and the reading thread's parsing overlap instead of adding
        // up.
        ParsingThread parsing(logPath, resumeLine.toStdString(), kept, loadNames(database));
        qint64 reported = 0;
        while (RecordBatch* batch = parsing.next()) {
            writer->store(*batch);
            result.recordsAppended += batch->rows();
            if (progress) {
                for (qint64 at = reported + kProgressEvery; at <= batch->linesCounted;
                     at += kProgressEvery)
                    progress(at);
            }
            reported = batch->linesCounted - batch->linesCounted % kProgressEvery;
            // The batch must not be touched after this, since the parsing side may refill it.
            parsing.recycle(batch);
        }
        summary = parsing.finish();
    }

    result.linesCounted = summary.linesCounted;
    result.notConnectionLines = summary.notConnectionLines;
    result.unreadableLines = summary.unreadableLines;
    result.resumeLineMissing = summary.resumeLineMissing;
    result.bytesRead = summary.bytesRead;
    result.unfinishedBytes = summary.unfinishedBytes;
    result.lastLine = QByteArray(summary.lastLine.data(), qsizetype(summary.lastLine.size()));

    // The place joins the last line's offset, the bytes read plus the unfinished tail, and the
    // inode taken before reading began.
    const LogPlace place { summary.lastLineOffset, result.bytesRead + result.unfinishedBytes,
        log.logInode };
    writer->finish();
    // Stored ahead of the commit, together with the line this import was asked to resume from.
    storeResumePoint(database, { result.lastLine, resumeLine, place });
    result.pageCacheBytes = writer->pageCacheBytes();
    crashPoint("import.before-commit");
    writer->commit();
    crashPoint("import.after-commit");
    return result;
}

} // namespace virel
