#pragma once

#include "logimport/LogPlace.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace virel {

class Database;

// Where the next import resumes, as the database keeps it: the last line the latest
// import read, where that line stands in the log, and the line that import itself
// resumed from. The settings file's first line is a mirror of it for the user to read
// and edit.
struct ResumePoint {
    QByteArray resumeLine;
    QByteArray previousLine;
    LogPlace place;

    bool operator==(const ResumePoint&) const = default;
};

// Nothing for a database no import has written to yet (one made from the template).
std::optional<ResumePoint> readResumePoint(Database& database);

// Inside the import's own transaction, so the point and the records are kept together.
void storeResumePoint(Database& database, const ResumePoint& point);

// Log archiving has emptied the log down to its resume line: the line now starts the
// file, and the file is that short.
void markResumeLineAtLogStart(Database& database, const QString& logPath);

// The line an import starts from, given the settings file's first line, and whether
// that file needs rewriting to show it.
struct ResumeChoice {
    QByteArray line;
    bool settingsStale = false;
};

// The settings file still holding the line the latest import resumed from means that
// import committed and was stopped before it could rewrite the file: the database's line
// wins. Any other line in the file that differs from the database's is the user's own
// edit (to read part of the log again, say); it holds when it names a line of the log,
// and also when the log does not hold the database's line either (or cannot be read).
ResumeChoice chooseResumeLine(
    Database& database, const QByteArray& settingsLine, const QString& logPath);

} // namespace virel
