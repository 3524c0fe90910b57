#include "archive/ArchiveWork.h"

#include "archive/ArchiveCheck.h"
#include "archive/ArchiveFiles.h"
#include "archive/ArchiveQueries.h"
#include "archive/ArchiveTexts.h"
#include "archive/DaySummaryWriter.h"
#include "core/AppError.h"
#include "core/BackgroundJob.h"
#include "core/CrashPoint.h"
#include "core/DayText.h"
#include "store/Database.h"
#include "store/DaySummaries.h"
#include "store/Schema.h"
#include "store/Statement.h"
#include "store/Transaction.h"

#include <QFile>
#include <QFileInfo>
#include <QList>

#include <optional>
#include <string>
#include <vector>

namespace virel {
namespace {

// Pairs are read from the old database a page at a time, and the run may stop between
// two pages.
constexpr int kPairPage = 512;
// After this many pairs the Log list says how far the copy has come.
constexpr int kPairsPerEntry = 6;
// The backup and the new database are the run's own files, which no other program has
// open: in rollback mode the new one's pages go to the file once, and a kill leaves no
// log or index beside either.
constexpr auto kOwnFile = Database::Journal::Rollback;

struct Pair {
    QVariant realIp;
    QVariant domainName;
};

QString fileName(const QString& path)
{
    return QFileInfo(path).fileName();
}

// The template's index statements on the traffic table, which are dropped here and run
// again once the table is full: one sort per index then costs far less than keeping
// the indexes up to date summary by summary.
std::vector<std::string> dropStatisticIndexes(Database& newData)
{
    std::vector<std::string> names;
    std::vector<std::string> statements;
    Statement indexes = newData.prepare(archivesql::kStatisticIndexes);
    while (indexes.step()) {
        names.emplace_back(indexes.utf8At(0));
        statements.emplace_back(indexes.utf8At(1));
    }
    indexes.reset();
    for (const std::string& name : names)
        newData.runScript(archivesql::dropIndex(name));
    return statements;
}

// The check found a disagreement: the run fails with it, whatever step words it.
struct DisagreementFound : std::exception {
    explicit DisagreementFound(ArchiveDisagreement what)
        : found(std::move(what))
    {
    }
    ArchiveDisagreement found;
};

} // namespace

ArchiveWork::ArchiveWork(AppFolder folder, QDate today, ArchivePeriod period, Log log)
    : m_folder(std::move(folder))
    , m_today(today)
    , m_period(period)
    , m_log(std::move(log))
{
    if (!m_log)
        m_log = [](const ArchiveEntry&) {};
    try {
        m_store = storeLocationOf(m_folder.serverAddressFile(), m_folder.databaseFile());
    } catch (const std::exception& error) {
        m_storeRefusal = reasonOf(error);
    }
}

void ArchiveWork::log(ArchiveEntry::Kind kind, const QString& file, QDate day)
{
    ArchiveEntry entry;
    entry.kind = kind;
    entry.file = file;
    entry.day = day;
    m_log(entry);
}

void ArchiveWork::doing(ArchiveFailure::Step step, const QString& file, QDate day)
{
    m_doing = {};
    m_doing.step = step;
    m_doing.file = file;
    m_doing.day = day;
}

void ArchiveWork::refuse(const QString& reason)
{
    ArchiveFailure refusal;
    refusal.step = ArchiveFailure::Step::Refused;
    refusal.reason = reason;
    fail(refusal);
}

bool ArchiveWork::releaseDatabase(const std::function<void()>& release)
{
    // A server's tables are never renamed away: its holders keep their connections.
    if (onServer())
        return true;
    log(ArchiveEntry::Kind::Releasing);
    m_outcome.released = true;
    try {
        if (release)
            release();
        return true;
    } catch (const std::exception& error) {
        ArchiveFailure failure;
        failure.step = ArchiveFailure::Step::Release;
        failure.reason = reasonOf(error);
        fail(failure);
        return false;
    }
}

// The one place that chooses the engine's steps.
void ArchiveWork::run(JobControl& control)
{
    if (!m_store) {
        refuse(m_storeRefusal);
        return;
    }
    try {
        if (onServer())
            transferOnServer(control);
        else
            transfer(control);
    } catch (const JobStopped&) {
        ArchiveFailure stopped;
        stopped.step
            = onServer() ? ArchiveFailure::Step::StoppedOnServer : ArchiveFailure::Step::Stopped;
        stopped.file = fileName(m_folder.databaseFile());
        fail(stopped);
        throw;
    } catch (const DisagreementFound& disagreement) {
        m_doing.disagreement = disagreement.found;
        fail(m_doing);
    } catch (const std::exception& error) {
        m_doing.reason = reasonOf(error);
        m_doing.busy = isBusyFailure(error);
        fail(m_doing);
    }
}

// Every connection of the run is opened here and closed before it returns, whether
// it ends in the rename, a failure or a stop: the statements before the transaction,
// the transaction, rolling back whatever was not committed, before its connection.
void ArchiveWork::transfer(JobControl& control)
{
    removeDeadRunFiles();
    m_outcome.backupFile = ArchiveFiles(m_folder).freeBackupFile(m_today);
    log(ArchiveEntry::Kind::BackingUp, fileName(m_outcome.backupFile));
    log(ArchiveEntry::Kind::Waiting);
    makeBackup();
    control.checkStop();

    log(ArchiveEntry::Kind::OpeningBackup);
    doing(ArchiveFailure::Step::OpenBackup, fileName(m_outcome.backupFile));
    Database oldData
        = Database::open(m_outcome.backupFile, Database::OpenMode::ExistingFile, kOwnFile);
    checkSchema(oldData);

    log(ArchiveEntry::Kind::OpeningEmpty);
    Database newData = openNewDatabase();
    ArchiveCheck check(oldData, newData, m_period);
    {
        // Deferred, so only the new database is written in the transaction: with the
        // backup a writer too, the commit would need a super-journal beside the new
        // file, which a kill in the middle of the commit leaves behind.
        Transaction transaction(newData, Transaction::Start::Deferred);
        log(ArchiveEntry::Kind::OpeningNew);
        const std::vector<std::string> indexes = dropStatisticIndexes(newData);
        // The day summaries are built once from the new records below, not record by
        // record as they are written.
        SummaryTriggersAside triggersAside(newData);

        log(ArchiveEntry::Kind::Transferring);
        summariseDays(newData, check, control);
        const bool undatedListed = sortOldRecords(newData, check, control);
        copyRecordsAfterPeriod(newData, undatedListed);
        control.checkStop();
        copyPairs(oldData, newData, control);
        copyResumePoint(newData);

        doing(ArchiveFailure::Step::MakeIndexes);
        for (const std::string& index : indexes)
            newData.runScript(index);
        control.checkStop();
        doing(ArchiveFailure::Step::BuildSummaries);
        rebuildDaySummaries(newData);
        triggersAside.restore();
        control.checkStop();
        checkNewDatabase(newData, check, control);

        doing(ArchiveFailure::Step::Commit);
        transaction.commit();
    }
    newData.runScript(archivesql::kDetachOld);
    newData.close();
    oldData.close();
    crashPoint("archive-committed");
    // The last moment at which the run may stop: from here on it renames.
    control.checkStop();
    replaceWorkingDatabase();
}

// A run that died left its files; base.mdb is then whole, the old database or the new
// one. A backup it left of a base.mdb that is still the same is a second copy of it.
void ArchiveWork::removeDeadRunFiles()
{
    doing(ArchiveFailure::Step::DeadRunFiles);
    const auto left = ArchiveFiles(m_folder).removeDeadRunFiles();
    if (!left)
        return;
    ArchiveEntry entry;
    entry.kind = left->removed ? ArchiveEntry::Kind::DeadBackupRemoved
                               : ArchiveEntry::Kind::DeadBackupKept;
    entry.file = fileName(left->file);
    entry.otherFile = fileName(m_folder.databaseFile());
    m_log(entry);
}

// A copy of base.mdb as of one moment, log included; opening the file first rolls back
// what a crashed writer may have left half done, so the copy is a whole database.
void ArchiveWork::makeBackup()
{
    const ArchiveFiles files(m_folder);
    doing(ArchiveFailure::Step::Backup, fileName(m_outcome.backupFile));
    Database working = Database::open(m_folder.databaseFile());
    files.recordRunBackup(m_outcome.backupFile);
    m_recordMade = true;
    files.copyToBackup(working, m_outcome.backupFile);
    m_backupMade = true;
    crashPoint("archive-backed-up");
}

// The new database starts as a copy of the empty template (or from the schema alone
// when the template is missing), in its own file beside base.mdb; the backup is
// attached to it, so each day's summaries are one INSERT ... SELECT.
Database ArchiveWork::openNewDatabase()
{
    const QString path = ArchiveFiles(m_folder).newDatabaseFile();
    doing(ArchiveFailure::Step::CreateNew, fileName(path));
    ArchiveFiles::removeDatabaseFile(path);
    Database newData = createDatabase(path, m_folder.emptyDatabaseFile(), kOwnFile);
    // Until the rename the new file is the run's alone, and a run that dies before it
    // commits leaves it to be thrown away (removeDeadRunFiles, removeOwnFiles), never to
    // be rolled back: its rollback journal is kept in memory, not in a file beside it
    // that would take disk space at the peak.
    newData.runScript(archivesql::kJournalInMemory);
    newData.execute(archivesql::kAttachOld, { m_outcome.backupFile });
    return newData;
}

void ArchiveWork::summariseDays(Database& newData, ArchiveCheck& check, JobControl& control)
{
    DaySummaryWriter summaries(newData, check);
    for (int index = 0; index < m_period.dayCount(); ++index) {
        const QDate day = m_period.day(index);
        doing(ArchiveFailure::Step::SummariseDay, {}, day);
        log(ArchiveEntry::Kind::Day, {}, day);
        if (summaries.write(index, day) > 0)
            log(ArchiveEntry::Kind::DayStored, {}, day);
        crashPoint("archive-day-stored");
        control.progress(daysDoneText(index + 1, m_period.dayCount()));
        control.checkStop();
    }
}

// The check's pass over every old record, before the copy: it lists the records whose
// date names no day, which the copy keeps.
// The check's pass over every old record, before the copy: it lists the records whose
// date names no day, which the copy keeps. The list is a temporary table, made only for
// the first such record: SQLite keeps it in a file of its own.
bool ArchiveWork::sortOldRecords(Database& newData, ArchiveCheck& check, JobControl& control)
{
    doing(ArchiveFailure::Step::Check);
    std::optional<Statement> list;
    while (check.sortNextRecords()) {
        for (const std::int64_t key : check.takeUndatedKeys()) {
            if (!list) {
                newData.runScript(archivesql::kUndatedTable);
                list = newData.prepare(archivesql::kAddUndated);
            }
            list->bind(1, key);
            list->run();
        }
        control.checkStop();
    }
    return list.has_value();
}

void ArchiveWork::copyRecordsAfterPeriod(Database& newData, bool undatedListed)
{
    log(ArchiveEntry::Kind::CopyingAfterPeriod);
    doing(ArchiveFailure::Step::CopyAfterPeriod);
    {
        Statement copy = newData.prepare(archivesql::recordsAfterPeriod(undatedListed));
        copy.bind(1, QString::fromStdString(storedDay(m_period.to)));
        copy.run();
    }
    if (undatedListed)
        newData.runScript(archivesql::kDropUndated);
}

void ArchiveWork::copyPairs(Database& oldData, Database& newData, JobControl& control)
{
    log(ArchiveEntry::Kind::CopyingPairs);
    doing(ArchiveFailure::Step::CopyPairs);
    Statement append = newData.prepare(archivesql::kAppendPair);
    qint64 lastKey = 0;
    qint64 index = 0;
    int sinceEntry = 0;
    QList<Pair> pairs;
    for (;;) {
        pairs.clear();
        Statement page = oldData.prepare(archivesql::kOldPairs);
        page.bind(1, std::int64_t(lastKey));
        page.bind(2, std::int64_t(kPairPage));
        while (page.step()) {
            lastKey = page.int64At(0);
            pairs.append({ page.valueAt(1), page.valueAt(2) });
        }
        page.reset();
        if (pairs.isEmpty())
            return;
        for (const Pair& pair : pairs) {
            append.bind(1, pair.realIp);
            append.bind(2, pair.domainName);
            append.run();
            if (++sinceEntry >= kPairsPerEntry) {
                ArchiveEntry entry;
                entry.kind = ArchiveEntry::Kind::PairsCopied;
                entry.count = index;
                m_log(entry);
                sinceEntry = 0;
            }
            ++index;
            crashPoint("archive-pair-copied");
        }
        control.checkStop();
    }
}

void ArchiveWork::copyResumePoint(Database& newData)
{
    doing(ArchiveFailure::Step::CopyResumePoint);
    Statement exists = newData.prepare(archivesql::kOldHasResumePoint);
    const bool oldHasIt = exists.step() && exists.int64At(0) > 0;
    exists.reset();
    newData.runScript(archivesql::kClearResumePoint);
    if (oldHasIt)
        newData.runScript(archivesql::kCopyResumePoint);
}

void ArchiveWork::checkNewDatabase(Database& newData, ArchiveCheck& check, JobControl& control)
{
    checkAgainstBackup(check, control);
    // What reports will read of the new base: its day summaries, equal to its records.
    ArchiveDisagreement summaries;
    summaries.kind = ArchiveDisagreement::Kind::Summaries;
    summaries.days = daysThatDisagree(newData);
    if (!summaries.days.isEmpty() || !irregularRecordsAgree(newData))
        throw DisagreementFound(std::move(summaries));
    logChecked(check);
}

void ArchiveWork::checkAgainstBackup(ArchiveCheck& check, JobControl& control)
{
    doing(ArchiveFailure::Step::Check);
    for (int index = 0; index < m_period.dayCount(); ++index) {
        if (auto disagreement = check.checkDay(index))
            throw DisagreementFound(std::move(*disagreement));
        control.checkStop();
    }
    if (auto disagreement = check.checkRest())
        throw DisagreementFound(std::move(*disagreement));
}

void ArchiveWork::logChecked(const ArchiveCheck& check)
{
    ArchiveEntry checked;
    checked.kind = ArchiveEntry::Kind::Checked;
    checked.figures = check.figures();
    m_log(checked);
}

void ArchiveWork::replaceWorkingDatabase()
{
    const ArchiveFiles files(m_folder);
    doing(ArchiveFailure::Step::Replace, fileName(m_folder.databaseFile()));
    files.replaceWorkingDatabase();
    m_outcome.replaced = true;
    crashPoint("archive-replaced");
    files.removeRunRecord();
}

void ArchiveWork::fail(ArchiveFailure failure)
{
    m_outcome.failure = failure;
    // On a server the rollback took the backup schema with it; the folder has no file
    // of the run's.
    if (onServer())
        m_outcome.backupFile.clear();
    else
        removeOwnFiles();
    ArchiveEntry failed;
    failed.kind = ArchiveEntry::Kind::Failed;
    failed.failure = std::move(failure);
    m_log(failed);
    if (onServer())
        log(ArchiveEntry::Kind::UnchangedOnServer);
    else
        log(ArchiveEntry::Kind::Unchanged, fileName(m_folder.databaseFile()));
}

// After a failure: the new database and, since base.mdb was kept, its backup too.
void ArchiveWork::removeOwnFiles()
{
    const ArchiveFiles files(m_folder);
    ArchiveFiles::removeDatabaseFile(files.newDatabaseFile());
    QFile::remove(files.partialBackupFile());
    if (m_recordMade)
        files.removeRunRecord();
    if (!m_outcome.replaced) {
        if (m_backupMade)
            QFile::remove(m_outcome.backupFile);
        m_outcome.backupFile.clear();
    }
}

} // namespace virel
