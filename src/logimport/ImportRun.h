#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

namespace virel {

class Database;

struct ImportResult {
    // Lines read after the resume point, whether or not they made a record.
    qint64 linesCounted = 0;
    qint64 recordsAppended = 0;
    // Of the lines counted, those that made no record: lines that are not about a
    // connection (blank ones left out), and connection lines the parse could not read.
    // Told after the import, so that a log in a form the parse does not know never
    // looks like one without connections.
    qint64 notConnectionLines = 0;
    qint64 unreadableLines = 0;
    // The last non-empty whole line of the log as it was read: the next import resumes
    // after it.
    QByteArray lastLine;
    // The resume line was not empty and the log did not hold it (it was rotated or
    // replaced): every line of the file was taken in.
    bool resumeLineMissing = false;
    // How much of the log the import took in: up to the end of its last whole line.
    qint64 bytesRead = 0;
    // The bytes of a last line without its line end, which the syslog server is still
    // writing: left for the next import.
    qint64 unfinishedBytes = 0;
    // The page cache the import had grown to at its end (see WorkCache.h).
    std::int64_t pageCacheBytes = 0;
};

// How the import keeps the day summaries (DaySummaries.h) of a database file exact: in
// its own code, one upsert per day and address of each batch, with the triggers set
// aside meanwhile; or by the triggers, one upsert per record (only for measuring the two
// against each other). A server store keeps no day summaries.
enum class SummaryUpkeep { Batched, Triggers };

// Called with the line count every hundred lines.
using ImportProgress = std::function<void(qint64 linesCounted)>;

// Takes every connection line after the resume line into Statistic, with known names
// in place of addresses. An empty resume line, and one the log does not hold, mean
// every line is new. Where the database keeps the place of the line the latest import
// read last and that is the resume line, the import resumes at that very line (see
// findResumeLine), so a log holding the same text twice is still read once.
//
// The records and the new resume point (see ResumePoint.h) are stored in one
// transaction, so they are kept together or not at all: a failure of any kind, a kill
// or a full disk included, leaves the database as it was and the next run takes in
// every line exactly once. So on a server store too, where the transaction holds the
// server's writer lock and the resume point lives on the server (see ImportWriter.h for
// what else differs there). A failure throws AppError with the database rolled back.
// Once this returns, the caller rewrites the settings file's mirror of the resume line;
// if it never gets there, the next run finds the database's line and resumes from it.
//
// The log is read and parsed on a thread of its own; everything else, the progress
// calls included, runs on the calling thread.
ImportResult importLog(Database& database, const QString& logPath, QByteArray resumeLine,
    const ImportProgress& progress = {}, SummaryUpkeep upkeep = SummaryUpkeep::Batched);

} // namespace virel
