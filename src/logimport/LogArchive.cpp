#include "logimport/LogArchive.h"

#include "store/AtomicSave.h"

#include <QFileInfo>

namespace virel {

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
    saveFileAtomically(logPath, resumeLine + QByteArrayLiteral("\r\n"));
    return LogArchiveOutcome::Archived;
}

} // namespace virel
