#pragma once

#include "core/AppFolder.h"

#include <QDate>
#include <QString>

#include <optional>

namespace virel {

class Database;

// The files an archiving run makes beside base.mdb, and the two ways it puts one in
// place: a backup never takes the place of an existing file, the new database always
// takes the place of base.mdb, each in one rename.
class ArchiveFiles {
public:
    explicit ArchiveFiles(const AppFolder& folder)
        : m_folder(folder)
    {
    }

    // The first free backup name of the day: 21.12.2006.mdb, then 21.12.2006_2.mdb and
    // so on, so an earlier run's backup is never overwritten.
    QString freeBackupFile(QDate today) const;
    // Where the backup is copied before it gets its name, and the new database is
    // built before it takes the place of base.mdb. A run that was killed leaves them
    // behind; the next run removes them first.
    QString partialBackupFile() const;
    QString newDatabaseFile() const;

    // Holds the name of the backup a run is about to make, from before the copy starts
    // until base.mdb is replaced or the run has taken its files away again: the next run
    // reads it to tell a backup left by a run that died.
    QString runRecordFile() const;
    void recordRunBackup(const QString& backup) const;
    void removeRunRecord() const;

    // What a run that died (killed, a power cut) left behind, removed before the next
    // run starts: the new database with its journals and super-journals, the partial
    // backup, the run record. Its backup stays unless base.mdb is still, byte for byte,
    // the database it copied; then it is a second copy of base.mdb and goes too. Says
    // what became of such a backup; throws AppError when a second copy cannot go.
    struct DeadRunBackup {
        QString file;
        bool removed = false;
    };
    std::optional<DeadRunBackup> removeDeadRunFiles() const;

    // Copies base.mdb, open as `working`, to `backup` through the partial file; throws
    // AppError, and then no file is left under either name.
    void copyToBackup(Database& working, const QString& backup) const;
    // Renames the new database over base.mdb; throws AppError when it could not,
    // base.mdb among others when another program still has it open.
    void replaceWorkingDatabase() const;

    // A database file and the rollback journal SQLite may have left beside it.
    static void removeDatabaseFile(const QString& path);

private:
    AppFolder m_folder;
};

} // namespace virel
