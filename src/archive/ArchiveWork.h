#pragma once

#include "archive/ArchiveDay.h"
#include "core/AppFolder.h"

#include <QDate>
#include <QString>

#include <functional>

namespace virel {

class ArchiveCheck;
class Database;
class JobControl;

struct ArchiveOutcome {
    // base.mdb now holds the archived database, and backupFile the one it replaced.
    bool replaced = false;
    QString backupFile;
    // What failed, in words for the user, when base.mdb was left as it was.
    QString failure;
    // The holder's connections to base.mdb were let go, so it is to open them again.
    bool released = false;
};

// The steps of one archiving run, from letting go of base.mdb to the rename that puts
// the new database in its place, one after another on the thread that calls them:
// a job's own thread under the window, the command line's thread under --archive.
//
// The new database is built in a file of its own beside base.mdb, in one transaction,
// and checked against the backup (ArchiveCheck); only then does one rename put it in
// place. Until that rename base.mdb is never written, so a failure, a stop, or the
// process being killed leaves it exactly as it was; every failure and every stop
// removes the files the run made and is reported, and each run first removes what a
// killed one left behind.
class ArchiveWork {
public:
    using Log = std::function<void(const QString&)>;

    // `log` takes every entry for the Log list, in order, on the thread of the step
    // that makes it; `today` names the backup.
    ArchiveWork(AppFolder folder, QDate today, ArchivePeriod period, Log log);

    // The run does not begin: `reason` says why (another writer holds base.mdb, say).
    // Nothing is touched; the Log list says so.
    void refuse(const QString& reason);

    // First, on the thread whose connections hold base.mdb open: says so in the Log
    // list and lets them go through `release`. False when that failed; the run is then
    // over, its failure logged.
    bool releaseDatabase(const std::function<void()>& release);

    // Then everything else, on any thread. Between its steps, wherever nothing of
    // base.mdb has changed yet, it looks at control.checkStop(): a stop removes the
    // run's files as a failure does, logs it, and goes on as JobStopped. Once the new
    // database is committed and checked, the rename is no longer stopped.
    void run(JobControl& control);

    const ArchiveOutcome& outcome() const { return m_outcome; }

private:
    void transfer(JobControl& control);
    void removeDeadRunFiles();
    void makeBackup();
    Database openNewDatabase();
    void summariseDays(Database& newData, ArchiveCheck& check, JobControl& control);
    void copyRecordsAfterPeriod(Database& newData);
    void copyPairs(Database& oldData, Database& newData, JobControl& control);
    void copyResumePoint(Database& newData);
    void checkNewDatabase(Database& newData, ArchiveCheck& check, JobControl& control);
    void replaceWorkingDatabase();
    void fail(const QString& reason);
    void removeOwnFiles();

    AppFolder m_folder;
    QDate m_today;
    ArchivePeriod m_period;
    Log m_log;
    // What the current step does, for the failure message.
    QString m_doing;
    ArchiveOutcome m_outcome;
    // The backup of this run exists, so a failure takes it away again.
    bool m_backupMade = false;
    // This run wrote the run record, so it takes it away again.
    bool m_recordMade = false;
};

} // namespace virel
