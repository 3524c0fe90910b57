#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace virel {

class Database;

struct ImportResult {
    // Lines read after the resume point, whether or not they made a record.
    qint64 linesCounted = 0;
    qint64 recordsAppended = 0;
    // The last non-empty whole line of the log as it was read: the next import resumes
    // after it.
    QByteArray lastLine;
    // False when there was no resume line to look for, or the log did not hold it:
    // then every line of the file was taken in.
    bool resumeLineFound = false;
    // How much of the log the import took in: up to the end of its last whole line.
    qint64 bytesRead = 0;
    // The bytes of a last line without its line end, which the syslog server is still
    // writing: left for the next import.
    qint64 unfinishedBytes = 0;
};

// Called with the line count every hundred lines.
using ImportProgress = std::function<void(qint64 linesCounted)>;
// Stores the resume line where the next import reads it; throws StoreError on failure.
using ResumeLineSaver = std::function<void(const QByteArray& resumeLine)>;

// Takes every connection line after the resume line into Statistic, with known names
// in place of addresses, in one transaction. A log that does not hold the resume line
// (a rotated or replaced file), and an empty resume line, mean every line is new.
//
// The log is read and parsed on a thread of its own; everything else, the progress
// calls and the saver included, runs on the calling thread.
//
// The records and the new resume line are kept together or not at all: the new line
// is saved while the transaction is still open, so a failed save rolls the records
// back, and a failed commit saves the old line again. Any failure throws StoreError
// with nothing appended, so the next run takes in every line exactly once.
ImportResult importLog(Database& database, const QString& logPath, const QByteArray& resumeLine,
    const ResumeLineSaver& saveResumeLine, const ImportProgress& progress = {});

} // namespace virel
