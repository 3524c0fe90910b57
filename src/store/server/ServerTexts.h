#pragma once

#include <QString>
#include <QStringList>

namespace virel {

struct ServerCopyOutcome;

// The texts of moving a site's base.mdb onto a server (--copy-to-server): each stands
// here once.

// The copy goes only into a server store that holds no traffic, pairs or resume point.
QString serverNotEmptyText();
// Counted again before the commit, the two sides differed.
QString serverCountsDifferText();
// The unit a terminal's progress line counts the copied records in.
QString recordsCopiedUnit();
// What the copy moved, a line for each count, as the command prints it.
QStringList serverCopyLines(const ServerCopyOutcome& outcome);
// The app folder holds no database.ini (`file`) naming the server to copy to.
QString noServerAddressText(const QString& file);
// The app folder holds no base.mdb (`file`) to copy.
QString noBaseToCopyText(const QString& file);
// base.mdb (`file`) was written by an older version, which kept less than the copy moves.
QString olderBaseText(const QString& file);
// The copy failed for `reason`; the server and base.mdb stay as they were.
QString serverCopyFailedText(const QString& reason);

} // namespace virel
