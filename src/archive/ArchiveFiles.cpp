#include "archive/ArchiveFiles.h"

#include "archive/ArchiveDay.h"
#include "core/AtomicSave.h"
#include "core/StoreError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace virel {
namespace {

constexpr qint64 kCopyBlock = 4 << 20;

std::filesystem::path nativePath(const QString& path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

// The file's bytes on the disk before its name is made to point at it: a rename that
// reaches the disk before the data would leave a name for an empty file after a
// power cut.
bool syncToDisk(QFile& file)
{
#ifdef Q_OS_WIN
    return _commit(file.handle()) == 0;
#else
    return ::fsync(file.handle()) == 0;
#endif
}

// The rename itself on the disk. Best effort: the rename has happened whatever this
// says, and Windows has no such call for folders.
void syncFolder([[maybe_unused]] const QString& folder)
{
#ifndef Q_OS_WIN
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#endif
}

[[noreturn]] void failCopy(QFile& partial, const QString& reason)
{
    partial.close();
    QFile::remove(partial.fileName());
    throw StoreError(reason);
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

bool sameBytes(const QString& one, const QString& other)
{
    QFile a(one);
    QFile b(other);
    if (a.size() != b.size() || !a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly))
        return false;
    while (!a.atEnd()) {
        const QByteArray block = a.read(kCopyBlock);
        if (block.isEmpty() || b.read(kCopyBlock) != block)
            return false;
    }
    return b.atEnd();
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
            if (sameBytes(backup, m_folder.databaseFile())) {
                QFile copy(backup);
                if (!copy.remove())
                    throw StoreError(QStringLiteral("%1: %2").arg(backup, copy.errorString()));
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
    const QString day = archiveDayText(today);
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

void ArchiveFiles::copyToBackup(const QString& backup) const
{
    QFile in(m_folder.databaseFile());
    if (!in.open(QIODevice::ReadOnly))
        throw StoreError(QStringLiteral("%1: %2").arg(in.fileName(), in.errorString()));
    QFile partial(partialBackupFile());
    if (!partial.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        throw StoreError(QStringLiteral("%1: %2").arg(partial.fileName(), partial.errorString()));
    while (!in.atEnd()) {
        const QByteArray block = in.read(kCopyBlock);
        if (block.isEmpty() && in.error() != QFile::NoError)
            failCopy(partial, QStringLiteral("%1: %2").arg(in.fileName(), in.errorString()));
        if (partial.write(block) != block.size())
            failCopy(
                partial, QStringLiteral("%1: %2").arg(partial.fileName(), partial.errorString()));
    }
    if (!syncToDisk(partial))
        failCopy(partial, QStringLiteral("%1: the copy did not reach the disk").arg(backup));
    partial.close();
    // QFile::rename never replaces an existing file: the backup of an earlier run stays.
    if (!partial.rename(backup)) {
        const QString reason = partial.errorString();
        QFile::remove(partial.fileName());
        throw StoreError(QStringLiteral("%1: %2").arg(backup, reason));
    }
    syncFolder(m_folder.path());
}

void ArchiveFiles::replaceWorkingDatabase() const
{
    // A journal beside base.mdb would be played back into the new file at its next
    // opening: some other program is writing the old one.
    const QString journal = m_folder.databaseFile() + QStringLiteral("-journal");
    if (QFileInfo::exists(journal))
        throw StoreError(QStringLiteral("%1 exists: another program is writing %2")
                             .arg(journal, m_folder.databaseFile()));
    QFile fresh(newDatabaseFile());
    if (!fresh.open(QIODevice::ReadWrite) || !syncToDisk(fresh))
        throw StoreError(QStringLiteral("%1: %2").arg(fresh.fileName(), fresh.errorString()));
    fresh.close();
    // One rename replaces the old file at once: base.mdb is the old database or the new
    // one at every moment, never a mixture.
    std::error_code error;
    std::filesystem::rename(
        nativePath(newDatabaseFile()), nativePath(m_folder.databaseFile()), error);
    if (error)
        throw StoreError(QStringLiteral("%1: %2").arg(
            m_folder.databaseFile(), QString::fromLocal8Bit(error.message())));
    syncFolder(m_folder.path());
}

void ArchiveFiles::removeDatabaseFile(const QString& path)
{
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-journal"));
}

} // namespace virel
