#include "archive/ArchiveFiles.h"

#include "archive/ArchiveDay.h"
#include "core/AppError.h"
#include "core/AtomicSave.h"
#include "core/DayText.h"
#include "core/DiskSync.h"
#include "core/FileFailure.h"
#include "core/MessageQuote.h"
#include "store/Database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace virel {
namespace {

std::filesystem::path nativePath(const QString& path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

// Every file of the folder whose name begins with `prefix`: a database and whatever
// SQLite made beside it (-journal, -mj…), or a save's temporary file.
void removeFilesStartingWith(const QString& folder, const QString& prefix)
{
    const QDir dir(folder);
    const QStringList names = dir.entryList(
        { prefix + u'*' }, QDir::Files | QDir::Hidden | QDir::System | QDir::CaseSensitive);
    for (const QString& name : names)
        QFile::remove(dir.filePath(name));
}

// Whether a backup holds the same database as base.mdb. A backup is a page-for-page
// copy, but the copy writes its own file header (the first 100 bytes: change counters,
// journal mode), so only the pages after it are compared. base.mdb's log is folded
// into its file first, without waiting for readers: a report reading does not keep the
// log's frames out of the file, only the log from being emptied, and the file holds
// the whole database once every frame is in it. Where one is not (a reader of an older
// state holds it back), the two count as different and the backup stays.
bool sameDatabase(const QString& backup, const QString& working)
{
    if (!QFileInfo(working).isFile())
        return false;
    {
        Database database = Database::open(working);
        Statement checkpoint = database.prepare("PRAGMA wal_checkpoint(PASSIVE)");
        if (!checkpoint.step() || checkpoint.int64At(1) != checkpoint.int64At(2))
            return false;
    }
    constexpr qint64 kHeader = 100;
    constexpr qint64 kBlock = 1 << 20;
    QFile a(backup);
    QFile b(working);
    if (a.size() != b.size() || a.size() < kHeader || !a.open(QIODevice::ReadOnly)
        || !b.open(QIODevice::ReadOnly) || !a.seek(kHeader) || !b.seek(kHeader))
        return false;
    while (!a.atEnd()) {
        const QByteArray block = a.read(kBlock);
        if (block.isEmpty() || b.read(kBlock) != block)
            return false;
    }
    return b.atEnd();
}

// A journal SQLite would play back: one whose first byte is not zero. SQLite ignores
// an empty one, and one of zeros, which is what a writer leaves before it has written.
bool journalHoldsChanges(const QString& journal)
{
    QFile file(journal);
    if (!file.exists())
        return false;
    char first = 0;
    // A journal that cannot be read counts as one that holds changes.
    if (!file.open(QIODevice::ReadOnly))
        return true;
    return file.read(&first, 1) == 1 && first != 0;
}

} // namespace

QString ArchiveFiles::runRecordFile() const
{
    return m_folder.databaseFile() + QStringLiteral(".archive-run");
}

// Only the file name: the folder may have been moved by the time the record is read.
void ArchiveFiles::recordRunBackup(const QString& backup) const
{
    saveFileAtomically(runRecordFile(), QFileInfo(backup).fileName().toUtf8());
}

void ArchiveFiles::removeRunRecord() const
{
    QFile::remove(runRecordFile());
}

std::optional<ArchiveFiles::DeadRunBackup> ArchiveFiles::removeDeadRunFiles() const
{
    std::optional<DeadRunBackup> left;
    QFile record(runRecordFile());
    if (record.open(QIODevice::ReadOnly)) {
        const QString name = QString::fromUtf8(record.readAll());
        record.close();
        const QString backup = QDir(m_folder.path()).filePath(name);
        const bool inFolder = !name.isEmpty() && QFileInfo(backup).fileName() == name;
        if (inFolder && QFileInfo(backup).isFile()) {
            left = DeadRunBackup { backup, false };
            if (sameDatabase(backup, m_folder.databaseFile())) {
                QFile copy(backup);
                if (!copy.remove())
                    throw fileFailure(backup, copy.errorString());
                left->removed = true;
            }
        }
    }
    for (const QString& own : { newDatabaseFile(), partialBackupFile(), runRecordFile() })
        removeFilesStartingWith(m_folder.path(), QFileInfo(own).fileName());
    return left;
}

QString ArchiveFiles::freeBackupFile(QDate today) const
{
    const QDir folder(m_folder.path());
    const QString day = writeDayText(today);
    QString name = day + QStringLiteral(".mdb");
    for (int number = 2; QFileInfo::exists(folder.filePath(name)); ++number)
        name = QStringLiteral("%1_%2.mdb").arg(day).arg(number);
    return folder.filePath(name);
}

QString ArchiveFiles::partialBackupFile() const
{
    return m_folder.databaseFile() + QStringLiteral(".backing-up");
}

QString ArchiveFiles::newDatabaseFile() const
{
    return m_folder.databaseFile() + QStringLiteral(".archiving");
}

void ArchiveFiles::copyToBackup(Database& working, const QString& backup) const
{
    QFile::remove(partialBackupFile());
    try {
        working.copyTo(partialBackupFile());
    } catch (const AppError&) {
        QFile::remove(partialBackupFile());
        throw;
    }
    // Never in place of a file: the backup of an earlier run stays.
    renameAsNew(partialBackupFile(), backup);
}

void ArchiveFiles::replaceWorkingDatabase() const
{
    // A journal beside base.mdb would be played back into the new file at its next
    // opening: some other program is writing the old one. A journal that holds nothing
    // yet is SQLite's own sign for none (a writer killed as it made the file leaves
    // one); it is removed below, once base.mdb is held alone.
    const QString journal = m_folder.databaseFile() + QStringLiteral("-journal");
    const auto writerMeanwhile = [&] {
        return AppError(
            QStringLiteral("%1 exists: another program is writing %2")
                .arg(quoteForMessage(journal), quoteForMessage(m_folder.databaseFile())));
    };
    if (journalHoldsChanges(journal))
        throw writerMeanwhile();
    QFile fresh(newDatabaseFile());
    if (!fresh.open(QIODevice::ReadWrite) || !syncToDisk(fresh))
        throw fileFailure(fresh.fileName(), fresh.errorString());
    fresh.close();
    // A connection of another process (a report) keeps a log and its index beside
    // base.mdb that the new file would take over by name: the rename happens only when
    // no other connection has the old file open, which is held locked meanwhile, so
    // none opens it in between (Database::open drops one that opened it too late).
    const Database alone = Database::openAlone(m_folder.databaseFile());
    // No writer can have base.mdb open now, so an empty journal is a dead one's.
    if (QFileInfo::exists(journal) && (journalHoldsChanges(journal) || !QFile::remove(journal)))
        throw writerMeanwhile();
    // One rename replaces the old file at once: base.mdb is the old database or the new
    // one at every moment, never a mixture.
    std::error_code error;
    std::filesystem::rename(
        nativePath(newDatabaseFile()), nativePath(m_folder.databaseFile()), error);
    if (error)
        throw fileFailure(m_folder.databaseFile(), QString::fromLocal8Bit(error.message()));
    syncFolder(m_folder.path());
}

void ArchiveFiles::removeDatabaseFile(const QString& path)
{
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-journal"));
}

} // namespace virel
