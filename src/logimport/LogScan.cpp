#include "logimport/LogScan.h"

#include "logimport/BatchQueue.h"
#include "logimport/LogLineParser.h"
#include "logimport/LogLineReader.h"

namespace virel {
namespace {

// An empty line never becomes the resume line: an empty resume line means "read the
// whole file", and a log with blank lines (CR CR LF line ends write one after every
// line) would then be taken in again from its start.
void keepAsLastLine(std::string_view line, LogScanSummary& summary)
{
    if (!line.empty())
        summary.lastLine.assign(line);
}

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
        // A last line without its line end is one the syslog server is still writing:
        // it is left for the next import, which reads it whole.
        if (!reader.lineEnded()) {
            summary.unfinishedBytes = qint64(reader.lineBytes());
            break;
        }
        // A line of absurd length makes no record and never becomes the resume line,
        // so reading it again adds nothing either.
        if (!reader.lineTooLong())
            keepAsLastLine(line, summary);
        // The resume line is never taken in, also where it occurs again.
        if (line == resume && !reader.lineTooLong())
            continue;
        ++summary.linesCounted;
        ++batch->linesInBatch;
        if (!reader.lineTooLong() && parseLogLine(line, parsed))
            batch->add(parsed, names);
        if (batch->rows() == RecordBatch::kMaxRows
            || batch->linesInBatch == RecordBatch::kMaxLines) {
            batch->linesCounted = summary.linesCounted;
            queue.push(batch);
            if (!(batch = queue.emptyBatch()))
                return false;
        }
    }
    batch->linesCounted = summary.linesCounted;
    queue.push(batch);
    summary.bytesRead = reader.bytesConsumed() - summary.unfinishedBytes;
    return true;
}

} // namespace

LogScanSummary scanLog(const QString& logPath, std::string_view resume,
    const NameSubstitution& names, BatchQueue& queue)
{
    LogScanSummary summary;
    LogLineReader reader(logPath);
    std::string_view line;
    bool found = false;
    while (!resume.empty() && !found && reader.next(line)) {
        if (reader.lineTooLong())
            continue;
        keepAsLastLine(line, summary);
        found = line == resume;
    }
    if (found || resume.empty()) {
        takeRest(reader, resume, names, queue, summary);
    } else {
        summary.resumeLineMissing = true;
        summary.lastLine.clear();
        LogLineReader fromStart(logPath);
        takeRest(fromStart, resume, names, queue, summary);
    }
    return summary;
}

} // namespace virel
