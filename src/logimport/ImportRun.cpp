#include "logimport/ImportRun.h"

#include "core/StoreError.h"
#include "logimport/BatchQueue.h"
#include "logimport/LogScan.h"
#include "logimport/NameSubstitution.h"
#include "logimport/RecordWriter.h"
#include "store/Database.h"
#include "store/ResultSet.h"
#include "store/Transaction.h"

#include <exception>
#include <string>
#include <thread>

namespace virel {
namespace {

constexpr qint64 kProgressEvery = 100;
// Enough for the reading thread to fill one batch while another is being stored.
constexpr int kBatchesInFlight = 4;

struct StopGuard {
    BatchQueue& queue;
    ~StopGuard() { queue.stop(); }
};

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

ImportResult importLog(Database& database, const QString& logPath, const QByteArray& resumeLine,
    const ResumeLineSaver& saveResumeLine, const ImportProgress& progress)
{
    const NameSubstitution names = loadNames(database);
    const std::string_view resume(resumeLine.constData(), size_t(resumeLine.size()));
    ImportResult result;
    LogScanSummary summary;
    std::exception_ptr readFailure;

    Transaction transaction(database);
    RecordWriter writer(database);
    BatchQueue queue(kBatchesInFlight);
    {
        // The log is read and parsed on a thread of its own while this one stores
        // what it has parsed: SQLite's work and ours overlap instead of adding up.
        const std::jthread reading([&] {
            try {
                summary = scanLog(logPath, resume, names, queue);
            } catch (...) {
                readFailure = std::current_exception();
            }
            queue.finish();
        });
        // Leaving this block on a failure stops the reading thread before it is joined.
        const StopGuard stopOnExit { queue };
        qint64 reported = 0;
        while (RecordBatch* batch = queue.pop()) {
            writer.store(*batch);
            result.recordsAppended += batch->rows();
            if (progress) {
                for (qint64 at = reported + kProgressEvery; at <= batch->linesCounted;
                     at += kProgressEvery)
                    progress(at);
            }
            reported = batch->linesCounted - batch->linesCounted % kProgressEvery;
            queue.recycle(batch);
        }
    }
    if (readFailure)
        std::rethrow_exception(readFailure);

    result.linesCounted = summary.linesCounted;
    result.resumeLineFound = summary.resumeLineFound;
    result.bytesRead = summary.bytesRead;
    result.unfinishedBytes = summary.unfinishedBytes;
    result.lastLine = QByteArray(summary.lastLine.data(), qsizetype(summary.lastLine.size()));

    saveResumeLine(result.lastLine);
    try {
        transaction.commit();
    } catch (const StoreError&) {
        try {
            saveResumeLine(resumeLine);
        } catch (...) {
            // The commit's failure is the one to report.
        }
        throw;
    }
    return result;
}

} // namespace virel
