#include "logimport/ResumePoint.h"

#include "logimport/LogScan.h"
#include "store/Database.h"

namespace virel {
namespace {

// Unknown (the log cannot be read) counts as held: only a line the log is known to
// lack gives way.
bool logHolds(const QString& logPath, const QByteArray& line, const std::optional<LogPlace>& kept)
{
    // An empty line stands for "the whole log", never for one of its lines.
    if (line.isEmpty())
        return false;
    try {
        return findResumeLine(logPath, line.toStdString(), kept).has_value();
    } catch (const std::exception&) {
        return true;
    }
}

} // namespace

std::optional<ResumePoint> readResumePoint(Database& database)
{
    Statement select = database.prepare("SELECT resumeLine, previousLine, lineOffset, logSize, "
                                        "logInode FROM ResumePoint WHERE id = 1");
    if (!select.step())
        return std::nullopt;
    ResumePoint point { select.bytesAt(0), select.bytesAt(1),
        { select.int64At(2), select.int64At(3), select.int64At(4) } };
    select.reset();
    return point;
}

void storeResumePoint(Database& database, const ResumePoint& point)
{
    // An upsert both engines take.
    Statement upsert = database.prepare(
        "INSERT INTO ResumePoint (id, resumeLine, previousLine, lineOffset, logSize, logInode) "
        "VALUES (1, ?, ?, ?, ?, ?) ON CONFLICT (id) DO UPDATE SET "
        "resumeLine = excluded.resumeLine, previousLine = excluded.previousLine, "
        "lineOffset = excluded.lineOffset, logSize = excluded.logSize, "
        "logInode = excluded.logInode");
    upsert.bind(1, point.resumeLine);
    upsert.bind(2, point.previousLine);
    upsert.bind(3, std::int64_t(point.place.lineOffset));
    upsert.bind(4, std::int64_t(point.place.logSize));
    upsert.bind(5, std::int64_t(point.place.logInode));
    upsert.run();
}

void markResumeLineAtLogStart(Database& database, const QString& logPath)
{
    const LogPlace log = identifyLog(logPath);
    database.execute(
        "UPDATE ResumePoint SET lineOffset = 0, logSize = ?, logInode = ? WHERE id = 1",
        { log.logSize, log.logInode });
}

ResumeChoice chooseResumeLine(
    Database& database, const QByteArray& settingsLine, const QString& logPath)
{
    const std::optional<ResumePoint> stored = readResumePoint(database);
    if (!stored || stored->resumeLine == settingsLine)
        return { settingsLine, false };
    if (stored->previousLine == settingsLine)
        return { stored->resumeLine, true };
    // An editor that changed the line, or a line of another file: taking the whole log
    // in again would store every record twice.
    if (!logHolds(logPath, settingsLine, std::nullopt)
        && logHolds(logPath, stored->resumeLine, stored->place))
        return { stored->resumeLine, true };
    return { settingsLine, false };
}

} // namespace virel
