#include "logimport/LogScan.h"

#include "logimport/BatchQueue.h"
#include "logimport/LogLineParser.h"
#include "logimport/LogLineReader.h"

namespace virel {
namespace {

// Takes the lines after the reader's position; false when the queue was stopped.
bool takeRest(LogLineReader& reader, std::string_view resume, const NameSubstitution& names,
              BatchQueue& queue, LogScanSummary& summary)
{
    RecordBatch* batch = queue.emptyBatch();
    if (!batch)
        return false;
    ParsedLine parsed;
    std::string_view line;
    while (reader.next(line)) {
        summary.lastLine.assign(line);
        // The resume line is never taken in, also where it occurs again.
        if (line == resume)
            continue;
        ++summary.linesCounted;
        ++batch->linesInBatch;
        if (parseLogLine(line, parsed))
            batch->add(parsed, names);
        if (batch->rows() == RecordBatch::kMaxRows || batch->linesInBatch == RecordBatch::kMaxLines) {
            batch->linesCounted = summary.linesCounted;
            queue.push(batch);
            if (!(batch = queue.emptyBatch()))
                return false;
        }
    }
    batch->linesCounted = summary.linesCounted;
    queue.push(batch);
    summary.bytesRead = reader.bytesConsumed();
    return true;
}

} // namespace

LogScanSummary scanLog(const QString& logPath, std::string_view resume,
                       const NameSubstitution& names, BatchQueue& queue)
{
    LogScanSummary summary;
    LogLineReader reader(logPath);
    std::string_view line;
    while (!resume.empty() && !summary.resumeLineFound && reader.next(line)) {
        summary.lastLine.assign(line);
        summary.resumeLineFound = line == resume;
    }
    if (summary.resumeLineFound || resume.empty()) {
        takeRest(reader, resume, names, queue, summary);
    } else {
        summary.lastLine.clear();
        LogLineReader fromStart(logPath);
        takeRest(fromStart, resume, names, queue, summary);
    }
    return summary;
}

} // namespace virel
