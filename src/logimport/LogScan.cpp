#include "logimport/LogScan.h"

#include "logimport/BatchQueue.h"
#include "logimport/LogLineParser.h"
#include "logimport/LogLineReader.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>

namespace virel {
namespace {

// An empty line never becomes the resume line: an empty resume line means "read the
// whole file", and a log with blank lines (CR CR LF line ends write one after every
// line) would then be taken in again from its start.
void keepAsLastLine(std::string_view line, qint64 offset, LogScanSummary& summary)
{
    if (!line.empty()) {
        summary.lastLine.assign(line);
        summary.lastLineOffset = offset;
    }
}

// Lines of the traditional syslog form take their year from here. It is read once, before
// the first line: the syslog server writing on meanwhile does not move the lines already
// read into another year.
LogFileMonth lastWrittenMonth(const QString& logPath)
{
    const QDate written = QFileInfo(logPath).lastModified().date();
    return { written.year(), written.month() };
}

// What became of a line that gave no record.
void countSkipped(std::string_view line, bool tooLong, LogScanSummary& summary)
{
    if (tooLong || isConnectionLine(line))
        ++summary.unreadableLines;
    else if (!line.empty())
        ++summary.notConnectionLines;
}

// Leaves the reader just after the resume line; the offset of its start, or nothing.
std::optional<qint64> skipPastResumeLine(LogLineReader& reader, const QString& logPath,
    std::string_view resume, const std::optional<LogPlace>& kept)
{
    std::string_view line;
    // The kept place tells one copy of the line from another where the log holds its
    // text more than once.
    if (kept && logMayHoldPlace(identifyLog(logPath), *kept)) {
        if (reader.startLineAt(kept->lineOffset) && reader.next(line) && !reader.lineTooLong()
            && line == resume)
            return kept->lineOffset;
        if (!reader.startLineAt(0))
            return std::nullopt;
    }
    while (reader.next(line)) {
        if (!reader.lineTooLong() && line == resume)
            return reader.lineStart();
    }
    return std::nullopt;
}

// Takes the lines after the reader's position; false when the queue was stopped.
bool takeRest(LogLineReader& reader, LogFileMonth written, const NameSubstitution& names,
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
            keepAsLastLine(line, reader.lineStart(), summary);
        ++summary.linesCounted;
        ++batch->linesInBatch;
        if (!reader.lineTooLong() && parseLogLine(line, parsed, written))
            batch->add(parsed, names);
        else
            countSkipped(line, reader.lineTooLong(), summary);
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

std::optional<qint64> findResumeLine(
    const QString& logPath, std::string_view resume, const std::optional<LogPlace>& kept)
{
    LogLineReader reader(logPath);
    return skipPastResumeLine(reader, logPath, resume, kept);
}

LogScanSummary scanLog(const QString& logPath, std::string_view resume,
    const std::optional<LogPlace>& kept, const NameSubstitution& names, BatchQueue& queue)
{
    LogScanSummary summary;
    const LogFileMonth written = lastWrittenMonth(logPath);
    LogLineReader reader(logPath);
    if (resume.empty()) {
        takeRest(reader, written, names, queue, summary);
    } else if (const std::optional<qint64> at = skipPastResumeLine(reader, logPath, resume, kept)) {
        keepAsLastLine(resume, *at, summary);
        takeRest(reader, written, names, queue, summary);
    } else {
        summary.resumeLineMissing = true;
        LogLineReader fromStart(logPath);
        takeRest(fromStart, written, names, queue, summary);
    }
    return summary;
}

} // namespace virel
