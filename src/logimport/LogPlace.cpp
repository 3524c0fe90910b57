/*
 * Takes a log file's size and inode as its identity, and judges from two such identities whether a
 * line offset kept earlier is still worth trying.
 */
#include "logimport/LogPlace.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace virel {

LogPlace identifyLog(const QString& path)
{
    LogPlace now;
    const QFileInfo file(path);
    now.logSize = file.exists() ? file.size() : -1;
#ifdef Q_OS_UNIX
    struct stat status { };
    if (::stat(QFile::encodeName(path).constData(), &status) == 0)
        now.logInode = qint64(status.st_ino);
#endif
    return now;
}

bool logMayHoldPlace(const LogPlace& now, const LogPlace& kept)
{
    if (kept.lineOffset < 0 || kept.logSize < 0)
        return false;
    // An inode of 0 means unknown; size alone then decides.
    if (kept.logInode != 0 && now.logInode != 0 && kept.logInode != now.logInode)
        return false;
    return now.logSize >= kept.logSize;
}

} // namespace virel
