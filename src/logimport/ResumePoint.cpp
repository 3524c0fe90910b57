#include "logimport/ResumePoint.h"

#include "store/Database.h"

namespace virel {

std::optional<ResumePoint> readResumePoint(Database& database)
{
    Statement select
        = database.prepare("SELECT resumeLine, previousLine FROM ResumePoint WHERE id = 1");
    if (!select.step())
        return std::nullopt;
    ResumePoint point { select.bytesAt(0), select.bytesAt(1) };
    select.reset();
    return point;
}

void storeResumePoint(Database& database, const ResumePoint& point)
{
    Statement upsert = database.prepare(
        "INSERT OR REPLACE INTO ResumePoint (id, resumeLine, previousLine) VALUES (1, ?, ?)");
    upsert.bind(1, point.resumeLine);
    upsert.bind(2, point.previousLine);
    upsert.run();
}

ResumeChoice chooseResumeLine(Database& database, const QByteArray& settingsLine)
{
    const std::optional<ResumePoint> stored = readResumePoint(database);
    if (stored && stored->resumeLine != settingsLine && stored->previousLine == settingsLine)
        return { stored->resumeLine, true };
    return { settingsLine, false };
}

} // namespace virel
