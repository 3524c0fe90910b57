#include "archive/ArchiveWork.h"

#include "archive/ArchiveCheck.h"
#include "archive/ArchiveFiles.h"
#include "archive/ArchiveQueries.h"
#include "archive/DaySummaryWriter.h"
#include "core/AppError.h"
#include "core/BackgroundJob.h"
#include "core/CrashPoint.h"
#include "core/MessageQuote.h"
#include "core/WriteFailure.h"
#include "store/Database.h"
#include "store/DaySummaries.h"
#include "store/Schema.h"
#include "store/Statement.h"
#include "store/Transaction.h"

#include <QFile>
#include <QFileInfo>
#include <QList>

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

} // namespace

ArchiveWork::ArchiveWork(AppFolder folder, QDate today, ArchivePeriod period, Log log)
    : m_folder(std::move(folder))
    , m_today(today)
    , m_period(period)
    , m_log(std::move(log))
{
    if (!m_log)
        m_log = [](const QString&) {};
}

void ArchiveWork::refuse(const QString& reason)
{
    fail(reason);
}

bool ArchiveWork::releaseDatabase(const std::function<void()>& release)
{
    m_log(QStringLiteral("Отключение зависимостей"));
    m_outcome.released = true;
    try {
        if (release)
            release();
        return true;
    } catch (const std::exception& error) {
        fail(QStringLiteral("соединение с базой не закрыто: %1").arg(reasonOf(error)));
        return false;
    }
}

void ArchiveWork::run(JobControl& control)
{
    try {
        transfer(control);
    } catch (const JobStopped&) {
        fail(QStringLiteral("архивация остановлена до замены %1")
                 .arg(fileName(m_folder.databaseFile())));
        throw;
    } catch (const std::exception& error) {
        fail(QStringLiteral("%1: %2").arg(m_doing, reasonOf(error)));
    }
}

// Every connection of the run is opened here and closed before it returns, whether
// it ends in the rename, a failure or a stop: the statements before the transaction,
// the transaction, rolling back whatever was not committed, before its connection.
void ArchiveWork::transfer(JobControl& control)
{
    removeDeadRunFiles();
    m_outcome.backupFile = ArchiveFiles(m_folder).freeBackupFile(m_today);
    m_log(QStringLiteral("Резервное копирование базы в ") + fileName(m_outcome.backupFile));
    m_log(QStringLiteral("Ждите..."));
    makeBackup();
    control.checkStop();

    m_log(QStringLiteral("Открытие резервной базы"));
    m_doing = QStringLiteral("резервная база %1 не открылась").arg(fileName(m_outcome.backupFile));
    Database oldData
        = Database::open(m_outcome.backupFile, Database::OpenMode::ExistingFile, kOwnFile);
    checkSchema(oldData);

    m_log(QStringLiteral("Открытие пустой базы"));
    Database newData = openNewDatabase();
    ArchiveCheck check(oldData, newData, m_period);
    {
        // Deferred, so only the new database is written in the transaction: with the
        // backup a writer too, the commit would need a super-journal beside the new
        // file, which a kill in the middle of the commit leaves behind.
        Transaction transaction(newData, Transaction::Start::Deferred);
        m_log(QStringLiteral("Открытие рекордсета новой базы"));
        const std::vector<std::string> indexes = dropStatisticIndexes(newData);
        // The day summaries are built once from the new records below, not record by
        // record as they are written.
        SummaryTriggersAside triggersAside(newData);

        m_log(QStringLiteral("Перенос данных"));
        summariseDays(newData, check, control);
        copyRecordsAfterPeriod(newData);
        control.checkStop();
        copyPairs(oldData, newData, control);
        copyResumePoint(newData);

        m_doing = QStringLiteral("индексы новой базы не созданы");
        for (const std::string& index : indexes)
            newData.runScript(index);
        control.checkStop();
        m_doing = QStringLiteral("сводки по дням новой базы не построены");
        rebuildDaySummaries(newData);
        triggersAside.restore();
        control.checkStop();
        checkNewDatabase(newData, check, control);

        m_doing = QStringLiteral("новая база не записана на диск");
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
    m_doing = QStringLiteral("файлы прерванной архивации не удалены");
    const auto left = ArchiveFiles(m_folder).removeDeadRunFiles();
    if (!left)
        return;
    const QString name = fileName(left->file);
    const QString working = fileName(m_folder.databaseFile());
    if (left->removed)
        m_log(QStringLiteral("Удалена резервная база %1 прерванной архивации: она совпадала с %2")
                  .arg(name, working));
    else
        m_log(QStringLiteral("Резервная база %1 прерванной архивации оставлена: %2 с тех пор "
                             "изменилась")
                  .arg(name, working));
}

// A copy of base.mdb as of one moment, log included; opening the file first rolls back
// what a crashed writer may have left half done, so the copy is a whole database.
void ArchiveWork::makeBackup()
{
    const ArchiveFiles files(m_folder);
    m_doing = QStringLiteral("резервная копия %1 не сделана").arg(fileName(m_outcome.backupFile));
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
    m_doing = QStringLiteral("новая база %1 не создана").arg(fileName(path));
    ArchiveFiles::removeDatabaseFile(path);
    const QString templatePath = m_folder.emptyDatabaseFile();
    Database newData;
    if (QFileInfo(templatePath).isFile()) {
        QFile source(templatePath);
        if (!source.copy(path))
            throw AppError(QStringLiteral("%1: %2").arg(
                quoteForMessage(templatePath), writeFailureReason(path, source.errorString())));
        newData = Database::open(path, Database::OpenMode::ExistingFile, kOwnFile);
    } else {
        newData = Database::open(path, Database::OpenMode::CreateIfMissing, kOwnFile);
        createSchema(newData);
    }
    checkSchema(newData);
    upgradeSchema(newData);
    newData.execute(archivesql::kAttachOld, { m_outcome.backupFile });
    return newData;
}

void ArchiveWork::summariseDays(Database& newData, ArchiveCheck& check, JobControl& control)
{
    DaySummaryWriter summaries(newData, check);
    for (int index = 0; index < m_period.dayCount(); ++index) {
        const QDate day = m_period.day(index);
        const QString dayText = archiveDayText(day);
        m_doing = QStringLiteral("перенос данных за %1 не выполнен").arg(dayText);
        m_log(QStringLiteral("Дата: ") + dayText);
        if (summaries.write(index, day) > 0)
            m_log(QStringLiteral("Внос данных за ") + dayText);
        crashPoint("archive-day-stored");
        control.progress(
            QStringLiteral("Обработано дней %1 из %2").arg(index + 1).arg(m_period.dayCount()));
        control.checkStop();
    }
}

void ArchiveWork::copyRecordsAfterPeriod(Database& newData)
{
    m_log(QStringLiteral("Перенос данных после периода архивации"));
    m_doing = QStringLiteral("перенос данных после периода архивации не выполнен");
    Statement copy = newData.prepare(archivesql::recordsAfterPeriod());
    copy.bind(1, QString::fromStdString(storedDay(m_period.to)));
    copy.run();
}

void ArchiveWork::copyPairs(Database& oldData, Database& newData, JobControl& control)
{
    m_log(QStringLiteral("Перенос имен IP адресов"));
    m_doing = QStringLiteral("перенос имен IP адресов не выполнен");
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
                m_log(QStringLiteral("Перенесено ") + QString::number(index));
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
    m_doing = QStringLiteral("точка продолжения импорта не перенесена");
    Statement exists = newData.prepare(archivesql::kOldHasResumePoint);
    const bool oldHasIt = exists.step() && exists.int64At(0) > 0;
    exists.reset();
    newData.runScript(archivesql::kClearResumePoint);
    if (oldHasIt)
        newData.runScript(archivesql::kCopyResumePoint);
}

void ArchiveWork::checkNewDatabase(Database& newData, ArchiveCheck& check, JobControl& control)
{
    m_doing = QStringLiteral("новая база не прошла проверку");
    while (check.sortNextRecords())
        control.checkStop();
    for (int index = 0; index < m_period.dayCount(); ++index) {
        if (const auto disagreement = check.checkDay(index))
            throw AppError(*disagreement);
        control.checkStop();
    }
    if (const auto disagreement = check.checkRest())
        throw AppError(*disagreement);
    // What reports will read of the new base: its day summaries, equal to its records.
    QStringList days;
    for (const QString& day : daysThatDisagree(newData)) {
        const QDate date = QDate::fromString(day, QStringLiteral("yyyy-MM-dd"));
        days << (date.isValid() ? archiveDayText(date) : day);
    }
    if (!days.isEmpty() || !irregularRecordsAgree(newData))
        throw AppError(
            QStringLiteral("сводки по дням новой базы расходятся с ее записями%1")
                .arg(days.isEmpty() ? QString()
                                    : QStringLiteral(" за ") + days.join(QStringLiteral(", "))));
    m_log(check.figures());
}

void ArchiveWork::replaceWorkingDatabase()
{
    const ArchiveFiles files(m_folder);
    m_doing = QStringLiteral("новая база не поставлена на место %1")
                  .arg(fileName(m_folder.databaseFile()));
    files.replaceWorkingDatabase();
    m_outcome.replaced = true;
    crashPoint("archive-replaced");
    files.removeRunRecord();
}

void ArchiveWork::fail(const QString& reason)
{
    m_outcome.failure = reason;
    removeOwnFiles();
    m_log(QStringLiteral("Архивация не выполнена: ") + reason);
    m_log(QStringLiteral("База %1 осталась прежней").arg(fileName(m_folder.databaseFile())));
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
