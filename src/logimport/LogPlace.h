#pragma once

#include <QString>
#include <QtGlobal>

namespace virel {

// Where a line stood in the log, and which file the log was at the time: its size and,
// where the platform has one, its inode. A point kept by an older build knows none of
// them: offset and size -1, inode 0.
struct LogPlace {
    qint64 lineOffset = -1;
    qint64 logSize = -1;
    qint64 logInode = 0;

    bool operator==(const LogPlace&) const = default;
};

// The log's size and inode as they are now (0 where the platform has no inodes or the
// file cannot be read); no line offset.
LogPlace identifyLog(const QString& path);

// A place is worth looking at only while the log is still that file, grown since: the
// same inode and not shorter. A log rotated, replaced, cut by archiving or edited
// shorter is searched by content instead.
bool logMayHoldPlace(const LogPlace& now, const LogPlace& kept);

} // namespace virel
