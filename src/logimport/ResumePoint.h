#pragma once

#include <QByteArray>

#include <optional>

namespace virel {

class Database;

// Where the next import resumes, as the database keeps it: the last line the latest
// import read, and the line that import itself resumed from. The settings file's first
// line is a mirror of it for the user to read and edit.
struct ResumePoint {
    QByteArray resumeLine;
    QByteArray previousLine;

    bool operator==(const ResumePoint&) const = default;
};

// Nothing for a database no import has written to yet (one made from the template).
std::optional<ResumePoint> readResumePoint(Database& database);

// Inside the import's own transaction, so the point and the records are kept together.
void storeResumePoint(Database& database, const ResumePoint& point);

// The line an import starts from, given the settings file's first line, and whether
// that file needs rewriting to show it.
struct ResumeChoice {
    QByteArray line;
    bool settingsStale = false;
};

// The settings file still holding the line the latest import resumed from means that
// import committed and was stopped before it could rewrite the file: the database's line
// wins. Any other line in the file that differs from the database's is the user's own
// edit (to read part of the log again, say) and holds.
ResumeChoice chooseResumeLine(Database& database, const QByteArray& settingsLine);

} // namespace virel
