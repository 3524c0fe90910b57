#pragma once

#include "archive/ArchiveCheck.h"
#include "archive/ArchiveDay.h"
#include "core/AppFolder.h"
#include "store/StoreLocation.h"

#include <QDate>
#include <QString>

#include <functional>
#include <optional>
#include <string>

namespace virel {

class ArchiveCheck;
class Database;
class JobControl;
class PgConnection;

// Why a run left base.mdb as it was, as a value: the step that failed with the file or
// day it worked on, and the cause in the words of the OS or the store. ArchiveTexts
// words it.
struct ArchiveFailure {
    enum class Step {
        // The run did not begin; `reason` is the refusal as its giver worded it.
        Refused,
        // The holder's connections to base.mdb were not let go.
        Release,
        // The run was stopped on request before it replaced `file`.
        Stopped,
        // On a server store: stopped before its transaction committed.
        StoppedOnServer,
        // What a killed run left behind was not removed.
        DeadRunFiles,
        // The backup `file` was not made: on a server store, the backup schema `file`
        // and the partitions moved into it.
        Backup,
        // The backup `file` did not open.
        OpenBackup,
        // The new database `file` was not made.
        CreateNew,
        // The summaries of `day` were not written.
        SummariseDay,
        // The records from the period's end on were not copied.
        CopyAfterPeriod,
        // The address-name pairs were not copied.
        CopyPairs,
        // The import's resume point was not copied.
        CopyResumePoint,
        // The new database's indexes were not made.
        MakeIndexes,
        // The new database's day summaries were not built.
        BuildSummaries,
        // The new database failed its check: `disagreement` says how, or `reason` why
        // the check itself could not run.
        Check,
        // The new database was not committed to the disk (on a server store: the run's
        // transaction did not commit).
        Commit,
        // The new database was not put in place of `file`.
        Replace,
        // Something the steps did not catch; `reason` says what.
        Unexpected,
    };

    Step step = Step::Unexpected;
    QString file;
    QDate day;
    QString reason;
    // The failure was another writer holding the store past the wait (the reason says
    // so): the command line ends as for a busy store.
    bool busy = false;
    std::optional<ArchiveDisagreement> disagreement;
};

// One entry of the Log list, as a value: ArchiveTexts words it.
struct ArchiveEntry {
    enum class Kind {
        Releasing,
        // Backing base.mdb up into `file`, and the wait that follows.
        BackingUp,
        Waiting,
        OpeningBackup,
        OpeningEmpty,
        OpeningNew,
        Transferring,
        // A killed run's backup `file` was removed: it was the same as `otherFile`
        // (base.mdb); or kept, since `otherFile` has changed since.
        DeadBackupRemoved,
        DeadBackupKept,
        // The day `day` begins, and its summaries were written.
        Day,
        DayStored,
        CopyingAfterPeriod,
        CopyingPairs,
        // `count` pairs copied so far.
        PairsCopied,
        // The check held: `figures`.
        Checked,
        // The run failed: `failure`; then `file` (base.mdb) is as it was, or on a server
        // store its tables are.
        Failed,
        Unchanged,
        UnchangedOnServer,
    };

    Kind kind = Kind::Releasing;
    QString file;
    QString otherFile;
    QDate day;
    qint64 count = 0;
    ArchiveCheckFigures figures;
    std::optional<ArchiveFailure> failure;
};

struct ArchiveOutcome {
    // base.mdb now holds the archived database, and backupFile the one it replaced; on a
    // server store the live tables hold the archived records, and backupFile names the
    // backup schema (ServerArchiveBackup.h).
    bool replaced = false;
    QString backupFile;
    // What failed, when base.mdb was left as it was.
    std::optional<ArchiveFailure> failure;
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
//
// Where the folder's database.ini names a server store, the same steps run there in one
// transaction of the server's under the store's writer lock (transferOnServer): the
// partitions the period touches move into a dated backup schema, the summaries and the
// records kept are written into new ones, the check reads both in the transaction, and
// only the commit makes the new records the live ones. A failure, a stop or a killed
// process rolls everything back, the backup schema included. There is no file to let
// go, so releaseDatabase() does nothing.
class ArchiveWork {
public:
    using Log = std::function<void(const ArchiveEntry&)>;

    // `log` takes every entry for the Log list, in order, on the thread of the step
    // that makes it; `today` names the backup.
    ArchiveWork(AppFolder folder, QDate today, ArchivePeriod period, Log log);

    // The run does not begin: `reason` says why (another writer holds base.mdb, say).
    // Nothing is touched; the Log list says so.
    void refuse(const QString& reason);

    // First, on the thread whose connections hold base.mdb open: says so in the Log
    // list and lets them go through `release`. False when that failed; the run is then
    // over, its failure logged. On a server store it does nothing.
    bool releaseDatabase(const std::function<void()>& release);

    // Then everything else, on any thread. Between its steps, wherever nothing of
    // base.mdb has changed yet, it looks at control.checkStop(): a stop removes the
    // run's files as a failure does, logs it, and goes on as JobStopped. Once the new
    // database is committed and checked, the rename is no longer stopped.
    void run(JobControl& control);

    const ArchiveOutcome& outcome() const { return m_outcome; }

private:
    bool onServer() const { return m_store && m_store->isServer(); }
    void transfer(JobControl& control);
    void transferOnServer(JobControl& control);
    void summariseDaysOnServer(
        PgConnection& server, const std::string& records, JobControl& control);
    void removeDeadRunFiles();
    void makeBackup();
    Database openNewDatabase();
    void summariseDays(Database& newData, ArchiveCheck& check, JobControl& control);
    bool sortOldRecords(Database& newData, ArchiveCheck& check, JobControl& control);
    void copyRecordsAfterPeriod(Database& newData, bool undatedListed);
    void copyPairs(Database& oldData, Database& newData, JobControl& control);
    void copyResumePoint(Database& newData);
    void checkNewDatabase(Database& newData, ArchiveCheck& check, JobControl& control);
    void checkAgainstBackup(ArchiveCheck& check, JobControl& control);
    void logChecked(const ArchiveCheck& check);
    void replaceWorkingDatabase();
    void fail(ArchiveFailure failure);
    void log(ArchiveEntry::Kind kind, const QString& file = {}, QDate day = {});
    void doing(ArchiveFailure::Step step, const QString& file = {}, QDate day = {});
    void removeOwnFiles();

    AppFolder m_folder;
    // Where the records are, as the folder's database.ini says; none when it says
    // nothing the program can use, and m_storeRefusal why.
    std::optional<StoreLocation> m_store;
    QString m_storeRefusal;
    QDate m_today;
    ArchivePeriod m_period;
    Log m_log;
    // The current step, for the failure it would end in.
    ArchiveFailure m_doing;
    ArchiveOutcome m_outcome;
    // The backup of this run exists, so a failure takes it away again.
    bool m_backupMade = false;
    // This run wrote the run record, so it takes it away again.
    bool m_recordMade = false;
};

} // namespace virel
