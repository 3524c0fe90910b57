#pragma once

#include "logimport/LogPlace.h"

#include <QString>

#include <optional>
#include <string>
#include <string_view>

namespace virel {

class BatchQueue;
class NameSubstitution;

struct LogScanSummary {
    qint64 linesCounted = 0;
    // Lines without the connection marker (blank lines not counted), and connection lines
    // that gave no record (a head or a number the parse does not read, or a line too
    // long to read at all).
    qint64 notConnectionLines = 0;
    qint64 unreadableLines = 0;
    std::string lastLine;
    // Where lastLine starts in the log; -1 when there is none.
    qint64 lastLineOffset = -1;
    // The resume line was not empty and the log did not hold it.
    bool resumeLineMissing = false;
    qint64 bytesRead = 0;
    qint64 unfinishedBytes = 0;
};

// Where the log holds the resume line: at the place the previous import kept for it,
// when the log is still that file and the line there is the resume line, else at its
// first occurrence. The offset of its start, or nothing when the log does not hold
// it. Throws AppError when the log cannot be read.
std::optional<qint64> findResumeLine(
    const QString& logPath, std::string_view resumeLine, const std::optional<LogPlace>& kept);

// Reads the log after the resume line (all of it when the resume line is empty or not
// in the file), found as findResumeLine finds it, parses every line and hands the
// records on in batches. Every line after the resume line is a line of its own, also
// one of the same text. Lines whose head has no year take the year from the month the
// log was last written (LogFileMonth). Throws AppError when the log cannot be read; returns early
// once the queue is stopped.
LogScanSummary scanLog(const QString& logPath, std::string_view resumeLine,
    const std::optional<LogPlace>& kept, const NameSubstitution& names, BatchQueue& queue);

} // namespace virel
