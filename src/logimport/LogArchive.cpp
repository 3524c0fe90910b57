#include "logimport/LogArchive.h"

#include "core/AppError.h"
#include "core/AtomicSave.h"
#include "core/FileFailure.h"
#include "core/WriteFailure.h"

#include <QFile>

#include <QFileInfo>

namespace virel {
namespace {

// The log is emptied in place, not replaced: a syslog server that was not stopped
// after all keeps its file open and goes on writing into it, where a replaced file
// would take its lines into an unlinked one. Every byte is in the archive by now, so
// a failure here loses nothing.
void emptyLog(const QString& logPath, const QByteArray& content)
{
    QFile log(logPath);
    if (!log.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        throw fileFailure(logPath, log.errorString());
    if (log.write(content) != content.size())
        throw fileFailure(logPath, writeFailureReason(logPath, log.errorString()));
}

} // namespace

LogArchiveOutcome archiveLogFile(const QString& logPath, const QString& archivePath,
    const QByteArray& resumeLine, qint64 importedSize)
{
    const QFileInfo log(logPath);
    const QFileInfo archive(archivePath);
    if (archive.exists() && archive.canonicalFilePath() == log.canonicalFilePath())
        return LogArchiveOutcome::ArchiveIsLog;
    if (log.size() != importedSize)
        return LogArchiveOutcome::LogGrew;

    copyFileAtomically(logPath, archivePath);

    // Lines may have arrived while the copy ran.
    if (QFileInfo(logPath).size() != importedSize)
        return LogArchiveOutcome::LogGrew;
    emptyLog(logPath, resumeLine + QByteArrayLiteral("\r\n"));
    return LogArchiveOutcome::Archived;
}

} // namespace virel
