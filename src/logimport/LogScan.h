#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace virel {

class BatchQueue;
class NameSubstitution;

struct LogScanSummary {
    qint64 linesCounted = 0;
    std::string lastLine;
    // The resume line was not empty and the log did not hold it.
    bool resumeLineMissing = false;
    qint64 bytesRead = 0;
    qint64 unfinishedBytes = 0;
};

// Reads the log after the resume line (all of it when the resume line is empty or not
// in the file), parses every line and hands the records on in batches. Throws
// StoreError when the log cannot be read; returns early once the queue is stopped.
LogScanSummary scanLog(const QString& logPath, std::string_view resumeLine,
    const NameSubstitution& names, BatchQueue& queue);

} // namespace virel
