#pragma once

#include <QByteArray>
#include <QString>

namespace virel {

enum class LogArchiveOutcome {
    Archived,
    // The syslog server wrote to the log after the import read it: nothing was emptied.
    LogGrew,
    // The chosen archive is the log file itself.
    ArchiveIsLog,
};

// Copies the log to the archive (replacing an earlier archive only once the copy is
// whole), then empties the log in place down to the resume line. The log is emptied only
// while it still has the size the import read, so no line the import has not taken
// in is ever discarded. Failures throw AppError: before the copy is whole the log is
// left as it was, after it the archive holds every byte.
LogArchiveOutcome archiveLogFile(const QString& logPath, const QString& archivePath,
    const QByteArray& resumeLine, qint64 importedSize);

} // namespace virel
