#include "archive/ArchiveRun.h"

#include "archive/ArchiveCheck.h"
#include "archive/ArchiveFiles.h"
#include "archive/ArchiveQueries.h"
#include "core/Clock.h"
#include "core/CrashPoint.h"
#include "core/MessageQuote.h"
#include "core/StoreError.h"
#include "core/WriteFailure.h"
#include "store/Database.h"
#include "store/Schema.h"
#include "store/Statement.h"
#include "store/Transaction.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <optional>
#include <string>
#include <vector>

namespace virel {
namespace {

// Pairs are read from the old database a page at a time, so no statement stays open
// while the event loop runs between two of them.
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

} // namespace

enum class ArchiveRun::Stage {
    Release,
    Clean,
    AnnounceBackup,
    Backup,
    OpenOld,
    OpenNew,
    Prepare,
    Transfer,
    Days,
    After,
    AnnouncePairs,
    Pairs,
    ResumePoint,
    Indexes,
    SortRecords,
    CheckDays,
    CheckRest,
    Commit,
    Replace,
};

// What a run holds open between its steps; the members are given back in reverse order,
// so the statements go before the transaction and the transaction, rolling back
// whatever was not committed, before its connection.
struct ArchiveRun::Work {
    Database oldData;
    Database newData;
    std::optional<Transaction> transaction;
    std::optional<Statement> daySummary;
    std::optional<Statement> appendPair;
    std::optional<ArchiveCheck> check;
    // Statistic's indexes while the table is filled without them.
    std::vector<std::string> droppedIndexes;
    int day = 0;
    QList<Pair> pairs;
    qsizetype nextPair = 0;
    qint64 lastPairKey = 0;
    qint64 pairIndex = 0;
    int pairsSinceEntry = 0;
    bool pairsExhausted = false;
};

ArchiveRun::ArchiveRun(
    const AppFolder& folder, const Clock& clock, ArchivePeriod period, Hooks hooks, QObject* parent)
    : QObject(parent)
    , m_folder(folder)
    , m_clock(clock)
    , m_period(period)
    , m_hooks(std::move(hooks))
    , m_stage(Stage::Release)
{
}

ArchiveRun::~ArchiveRun()
{
    if (m_running) {
        m_work.reset();
        removeOwnFiles();
    }
}

void ArchiveRun::start()
{
    if (m_running)
        return;
    m_outcome = {};
    m_backupMade = false;
    m_recordMade = false;
    m_work = std::make_unique<Work>();
    m_stage = Stage::Release;
    m_running = true;
    scheduleStep();
}

void ArchiveRun::scheduleStep()
{
    QMetaObject::invokeMethod(this, &ArchiveRun::step, Qt::QueuedConnection);
}

void ArchiveRun::log(const QString& entry)
{
    if (m_hooks.log)
        m_hooks.log(entry);
}

void ArchiveRun::step()
{
    if (!m_running)
        return;
    try {
        runStage();
    } catch (const std::exception& error) {
        fail(QStringLiteral("%1: %2").arg(m_doing, reasonOf(error)));
        return;
    }
    if (m_running)
        scheduleStep();
}

void ArchiveRun::runStage()
{
    const ArchiveFiles files(m_folder);
    Work& work = *m_work;
    switch (m_stage) {
    case Stage::Release:
        log(QStringLiteral("Отключение зависимостей"));
        m_doing = QStringLiteral("соединение с базой не закрыто");
        if (m_hooks.releaseDatabase)
            m_hooks.releaseDatabase();
        m_stage = Stage::Clean;
        return;
    case Stage::Clean:
        removeDeadRunFiles();
        m_stage = Stage::AnnounceBackup;
        return;
    case Stage::AnnounceBackup:
        m_outcome.backupFile = files.freeBackupFile(m_clock.now().date());
        log(QStringLiteral("Резервное копирование базы в ")
            + QFileInfo(m_outcome.backupFile).fileName());
        log(QStringLiteral("Ждите..."));
        m_stage = Stage::Backup;
        return;
    case Stage::Backup:
        makeBackup();
        m_stage = Stage::OpenOld;
        return;
    case Stage::OpenOld:
        log(QStringLiteral("Открытие резервной базы"));
        m_doing = QStringLiteral("резервная база %1 не открылась")
                      .arg(QFileInfo(m_outcome.backupFile).fileName());
        work.oldData
            = Database::open(m_outcome.backupFile, Database::OpenMode::ExistingFile, kOwnFile);
        checkSchema(work.oldData);
        m_stage = Stage::OpenNew;
        return;
    case Stage::OpenNew:
        log(QStringLiteral("Открытие пустой базы"));
        openNewDatabase();
        m_stage = Stage::Prepare;
        return;
    case Stage::Prepare:
        log(QStringLiteral("Открытие рекордсета новой базы"));
        prepareStatements();
        m_stage = Stage::Transfer;
        return;
    case Stage::Transfer:
        log(QStringLiteral("Перенос данных"));
        m_stage = Stage::Days;
        return;
    case Stage::Days:
        if (work.day < m_period.dayCount())
            transferDay();
        else
            m_stage = Stage::After;
        return;
    case Stage::After: {
        log(QStringLiteral("Перенос данных после периода архивации"));
        m_doing = QStringLiteral("перенос данных после периода архивации не выполнен");
        Statement copy = work.newData.prepare(archivesql::recordsAfterPeriod());
        copy.bind(1, QString::fromStdString(storedDay(m_period.to)));
        copy.run();
        m_stage = Stage::AnnouncePairs;
        return;
    }
    case Stage::AnnouncePairs:
        log(QStringLiteral("Перенос имен IP адресов"));
        m_doing = QStringLiteral("перенос имен IP адресов не выполнен");
        m_stage = Stage::Pairs;
        return;
    case Stage::Pairs:
        if (!work.pairsExhausted)
            transferPair();
        else
            m_stage = Stage::ResumePoint;
        return;
    case Stage::ResumePoint:
        copyResumePoint();
        m_stage = Stage::Indexes;
        return;
    case Stage::Indexes:
        m_doing = QStringLiteral("индексы новой базы не созданы");
        for (const std::string& index : work.droppedIndexes)
            work.newData.runScript(index);
        work.droppedIndexes.clear();
        m_doing = QStringLiteral("новая база не прошла проверку");
        work.check.emplace(work.oldData, work.newData, m_period);
        work.day = 0;
        m_stage = Stage::SortRecords;
        return;
    case Stage::SortRecords:
        if (!work.check->sortNextRecords())
            m_stage = Stage::CheckDays;
        return;
    case Stage::CheckDays:
        if (work.day < m_period.dayCount()) {
            if (const auto disagreement = work.check->checkDay(work.day++))
                throw StoreError(*disagreement);
        } else {
            m_stage = Stage::CheckRest;
        }
        return;
    case Stage::CheckRest:
        if (const auto disagreement = work.check->checkRest())
            throw StoreError(*disagreement);
        log(work.check->figures());
        m_stage = Stage::Commit;
        return;
    case Stage::Commit:
        commitNewDatabase();
        m_stage = Stage::Replace;
        return;
    case Stage::Replace:
        m_doing = QStringLiteral("новая база не поставлена на место %1")
                      .arg(QFileInfo(m_folder.databaseFile()).fileName());
        files.replaceWorkingDatabase();
        m_outcome.replaced = true;
        crashPoint("archive-replaced");
        files.removeRunRecord();
        finish();
        return;
    }
}

// A run that died left its files; base.mdb is then whole, the old database or the new
// one. A backup it left of a base.mdb that is still the same is a second copy of it.
void ArchiveRun::removeDeadRunFiles()
{
    const ArchiveFiles files(m_folder);
    m_doing = QStringLiteral("файлы прерванной архивации не удалены");
    const auto left = files.removeDeadRunFiles();
    if (!left)
        return;
    const QString name = QFileInfo(left->file).fileName();
    if (left->removed)
        log(QStringLiteral("Удалена резервная база %1 прерванной архивации: она совпадала с %2")
                .arg(name, QFileInfo(m_folder.databaseFile()).fileName()));
    else
        log(QStringLiteral("Резервная база %1 прерванной архивации оставлена: %2 с тех пор "
                           "изменилась")
                .arg(name, QFileInfo(m_folder.databaseFile()).fileName()));
}

// A copy of base.mdb as of one moment, log included; opening the file first rolls back
// what a crashed writer may have left half done, so the copy is a whole database.
void ArchiveRun::makeBackup()
{
    const ArchiveFiles files(m_folder);
    m_doing = QStringLiteral("резервная копия %1 не сделана")
                  .arg(QFileInfo(m_outcome.backupFile).fileName());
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
void ArchiveRun::openNewDatabase()
{
    const ArchiveFiles files(m_folder);
    const QString path = files.newDatabaseFile();
    m_doing = QStringLiteral("новая база %1 не создана").arg(QFileInfo(path).fileName());
    ArchiveFiles::removeDatabaseFile(path);
    const QString templatePath = m_folder.emptyDatabaseFile();
    if (QFileInfo(templatePath).isFile()) {
        QFile source(templatePath);
        if (!source.copy(path))
            throw StoreError(QStringLiteral("%1: %2").arg(
                quoteForMessage(templatePath), writeFailureReason(path, source.errorString())));
        m_work->newData = Database::open(path, Database::OpenMode::ExistingFile, kOwnFile);
    } else {
        m_work->newData = Database::open(path, Database::OpenMode::CreateIfMissing, kOwnFile);
        createSchema(m_work->newData);
    }
    checkSchema(m_work->newData);
    upgradeSchema(m_work->newData);
    m_work->newData.execute(archivesql::kAttachOld, { m_outcome.backupFile });
    // Deferred, so only the new database is written in the transaction: with the backup
    // a writer too, the commit would need a super-journal beside the new file, which a
    // kill in the middle of the commit leaves behind.
    m_work->transaction.emplace(m_work->newData, Transaction::Start::Deferred);
}

// One sort per index once the table is full costs far less than keeping the indexes
// up to date summary by summary; the template's own index statements are run again.
void ArchiveRun::prepareStatements()
{
    Work& work = *m_work;
    std::vector<std::string> names;
    Statement indexes = work.newData.prepare(archivesql::kStatisticIndexes);
    while (indexes.step()) {
        names.emplace_back(indexes.utf8At(0));
        work.droppedIndexes.emplace_back(indexes.utf8At(1));
    }
    indexes.reset();
    for (const std::string& name : names)
        work.newData.runScript(archivesql::dropIndex(name));
    work.daySummary.emplace(work.newData.prepare(archivesql::daySummary()));
    work.appendPair.emplace(work.newData.prepare(archivesql::kAppendPair));
}

void ArchiveRun::transferDay()
{
    Work& work = *m_work;
    const QDate day = m_period.day(work.day);
    const QString dayText = archiveDayText(day);
    m_doing = QStringLiteral("перенос данных за %1 не выполнен").arg(dayText);
    log(QStringLiteral("Дата: ") + dayText);
    Statement& summary = *work.daySummary;
    summary.bind(1, QStringLiteral("Arc"));
    summary.bind(2, std::int64_t(0));
    summary.bind(3, QString::fromStdString(storedDay(day)));
    summary.bind(4, QString::fromStdString(pastStoredDay(day)));
    summary.bind(5, QString::fromStdString(storedDateTime(day, "23:59:59")));
    summary.run();
    if (work.newData.changes() > 0)
        log(QStringLiteral("Внос данных за ") + dayText);
    ++work.day;
    if (m_hooks.dayDone)
        m_hooks.dayDone(work.day, m_period.dayCount());
    crashPoint("archive-day-stored");
}

void ArchiveRun::transferPair()
{
    Work& work = *m_work;
    if (work.nextPair == work.pairs.size()) {
        work.pairs.clear();
        work.nextPair = 0;
        Statement page = work.oldData.prepare(archivesql::kOldPairs);
        page.bind(1, std::int64_t(work.lastPairKey));
        page.bind(2, std::int64_t(kPairPage));
        while (page.step()) {
            work.lastPairKey = page.int64At(0);
            work.pairs.append({ page.valueAt(1), page.valueAt(2) });
        }
        page.reset();
        if (work.pairs.isEmpty()) {
            work.pairsExhausted = true;
            return;
        }
    }
    const Pair& pair = work.pairs[work.nextPair++];
    Statement& append = *work.appendPair;
    append.bind(1, pair.realIp);
    append.bind(2, pair.domainName);
    append.run();
    if (++work.pairsSinceEntry >= kPairsPerEntry) {
        log(QStringLiteral("Перенесено ") + QString::number(work.pairIndex));
        work.pairsSinceEntry = 0;
    }
    ++work.pairIndex;
    crashPoint("archive-pair-copied");
}

void ArchiveRun::copyResumePoint()
{
    Database& newData = m_work->newData;
    m_doing = QStringLiteral("точка продолжения импорта не перенесена");
    Statement exists = newData.prepare(archivesql::kOldHasResumePoint);
    const bool oldHasIt = exists.step() && exists.int64At(0) > 0;
    exists.reset();
    newData.runScript(archivesql::kClearResumePoint);
    if (oldHasIt)
        newData.runScript(archivesql::kCopyResumePoint);
}

void ArchiveRun::commitNewDatabase()
{
    Work& work = *m_work;
    m_doing = QStringLiteral("новая база не записана на диск");
    work.check.reset();
    work.daySummary.reset();
    work.appendPair.reset();
    work.transaction->commit();
    work.transaction.reset();
    work.newData.runScript(archivesql::kDetachOld);
    work.newData.close();
    work.oldData.close();
    crashPoint("archive-committed");
}

void ArchiveRun::fail(const QString& reason)
{
    m_outcome.failure = reason;
    m_work.reset();
    removeOwnFiles();
    log(QStringLiteral("Архивация не выполнена: ") + reason);
    log(QStringLiteral("База %1 осталась прежней")
            .arg(QFileInfo(m_folder.databaseFile()).fileName()));
    finish();
}

// After a failure: the new database and, since base.mdb was kept, its backup too.
void ArchiveRun::removeOwnFiles()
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

// finished() comes from the event loop after the last step has returned, so whoever
// receives it may show a message box or delete the run.
void ArchiveRun::finish()
{
    m_work.reset();
    m_running = false;
    QMetaObject::invokeMethod(
        this, [this] { Q_EMIT finished(); }, Qt::QueuedConnection);
}

ArchiveOutcome runArchive(
    const AppFolder& folder, const Clock& clock, ArchivePeriod period, ArchiveRun::Hooks hooks)
{
    ArchiveRun run(folder, clock, period, std::move(hooks));
    QEventLoop loop;
    QObject::connect(&run, &ArchiveRun::finished, &loop, &QEventLoop::quit);
    run.start();
    if (run.isRunning())
        loop.exec();
    return run.outcome();
}

} // namespace virel
