#include "logimport/ImportRun.h"

#include "core/CrashPoint.h"
#include "core/PhysicalMemory.h"
#include "logimport/NameSubstitution.h"
#include "logimport/ParsingThread.h"
#include "logimport/RecordWriter.h"
#include "logimport/ResumePoint.h"
#include "store/Database.h"
#include "store/DaySummaries.h"
#include "store/ResultSet.h"
#include "store/SummaryBatch.h"
#include "store/Transaction.h"
#include "store/WorkCache.h"

#include <string>

namespace virel {
namespace {

constexpr qint64 kProgressEvery = 100;
// Records between two looks at how often the page cache had to read pages in.
constexpr qint64 kCacheLookEvery = 16384;

NameSubstitution loadNames(Database& database)
{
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
    // Given back after the commit: shrinking the cache before it would write the
    // records' pages out twice.
    WorkCache cache(database, workCacheBound(physicalMemoryBytes()));
    Transaction transaction(database);
    std::optional<SummaryTriggersAside> triggersAside;
    std::optional<SummaryBatch> summaries;
    // The key of the last record before the import: ours come after it.
    std::int64_t lastKeyBefore = 0;
    if (upkeep == SummaryUpkeep::Batched) {
        ensureDaySummaries(database);
        triggersAside.emplace(database);
        summaries.emplace(database);
        Statement last = database.prepare("SELECT coalesce(max(id), 0) FROM Statistic");
        lastKeyBefore = last.step() ? last.int64At(0) : 0;
    }
    RecordWriter writer(database, summaries ? &*summaries : nullptr);
    // Where the latest import found this line, if it is the line it stopped at.
    std::optional<LogPlace> kept;
    if (const std::optional<ResumePoint> stored = readResumePoint(database);
        stored && stored->resumeLine == resumeLine)
        kept = stored->place;
    const LogPlace log = identifyLog(logPath);
    LogScanSummary summary;
    {
        // SQLite's work here and the reading thread's parsing overlap instead of adding up.
        ParsingThread parsing(logPath, resumeLine.toStdString(), kept, loadNames(database));
        qint64 reported = 0;
        qint64 sinceCacheLook = 0;
        while (RecordBatch* batch = parsing.next()) {
            writer.store(*batch);
            result.recordsAppended += batch->rows();
            sinceCacheLook += batch->rows();
            if (sinceCacheLook >= kCacheLookEvery) {
                cache.adjust(sinceCacheLook);
                sinceCacheLook = 0;
            }
            if (progress) {
                for (qint64 at = reported + kProgressEvery; at <= batch->linesCounted;
                     at += kProgressEvery)
                    progress(at);
            }
            reported = batch->linesCounted - batch->linesCounted % kProgressEvery;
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

    const LogPlace place { summary.lastLineOffset, result.bytesRead + result.unfinishedBytes,
        log.logInode };
    if (summaries) {
        summaries->write();
        if (summaries->sawIrregular())
            addIrregularRecords(database, lastKeyBefore);
    }
    if (triggersAside)
        triggersAside->restore();
    storeResumePoint(database, { result.lastLine, resumeLine, place });
    result.pageCacheBytes = cache.bytes();
    crashPoint("import.before-commit");
    transaction.commit();
    crashPoint("import.after-commit");
    return result;
}

} // namespace virel
