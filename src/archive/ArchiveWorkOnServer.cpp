// The steps of an archiving run on a server store (see ArchiveWork.h): those of a
// database file have their own file, ArchiveWork.cpp.
#include "archive/ArchiveCheck.h"
#include "archive/ArchiveDay.h"
#include "archive/ArchiveQueries.h"
#include "archive/ArchiveTexts.h"
#include "archive/ArchiveWork.h"
#include "archive/ServerArchiveBackup.h"
#include "core/BackgroundJob.h"
#include "core/CrashPoint.h"
#include "store/Database.h"
#include "store/Statement.h"
#include "store/StoreTexts.h"
#include "store/Transaction.h"
#include "store/server/PgConnection.h"
#include "store/server/TrafficChange.h"

#include <QScopeGuard>
#include <QSet>
#include <QStringList>

namespace virel {
namespace {

// Texts as the server's array of texts reads them: each in double quotes, a quote or a
// backslash in it escaped.
QString textArray(const QStringList& texts)
{
    QStringList quoted;
    for (QString text : texts) {
        text.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
        quoted << u'"' + text + u'"';
    }
    return u'{' + quoted.join(u',') + u'}';
}

} // namespace

// One transaction from the first step to the commit: the live tables change for other
// connections only when it commits, after the check, and every way of not getting there
// (a failure, a stop, the process killed, the connection lost) rolls all of it back.
void ArchiveWork::transferOnServer(JobControl& control)
{
    doing(ArchiveFailure::Step::Backup);
    Database store = Database::connect(*m_store);
    // Another desktop's import holding the writer lock is waited for as the import
    // waits: the Log and the panel say so, and a stop ends the wait.
    store.setWriterWait(&control, otherWriterWaitText());
    const auto waitEnds = qScopeGuard([&store] { store.setWriterWait(nullptr); });
    // Immediate: the store's writer lock, so no import or replacement writes meanwhile.
    Transaction transaction(store, Transaction::Start::Immediate);
    PgConnection& server = store.serverConnection();
    // A reader in the middle of a long statement on a partition that is to move makes
    // the run wait for it, but not for ever.
    server.runScript("SET LOCAL lock_timeout = '60s'");
    crashPoint("archive-server-began");

    ServerArchiveBackup backup(server, m_today);
    m_outcome.backupFile = backup.name();
    log(ArchiveEntry::Kind::BackingUp, backup.name());
    log(ArchiveEntry::Kind::Waiting);
    doing(ArchiveFailure::Step::Backup, backup.name());
    backup.moveRecords(m_period);
    crashPoint("archive-backed-up");
    control.checkStop();

    ArchiveCheck check(store,
        archivesql::CheckSource::server(backup.records(), backup.pairs(), backup.resumePoint()),
        store,
        archivesql::CheckSource::server(
            backup.newRecords(), backup.livePairs(), backup.liveResumePoint()),
        m_period);
    log(ArchiveEntry::Kind::Transferring);
    summariseDaysOnServer(server, backup.records(), control);

    // The check's pass over every old record, before the copy: it lists the records whose
    // date names no day, which the copy keeps.
    doing(ArchiveFailure::Step::Check);
    while (check.sortNextRecords())
        control.checkStop();
    log(ArchiveEntry::Kind::CopyingAfterPeriod);
    doing(ArchiveFailure::Step::CopyAfterPeriod);
    store.execute(archivesql::serverRecordsKept(backup.records()),
        { QString::fromStdString(storedDay(m_period.to)), textArray(check.namelessDates()) });
    control.checkStop();
    log(ArchiveEntry::Kind::CopyingPairs);
    doing(ArchiveFailure::Step::CopyPairs);
    backup.copyPairs();
    doing(ArchiveFailure::Step::CopyResumePoint);
    backup.copyResumePoint();
    control.checkStop();

    checkAgainstBackup(check, control);
    logChecked(check);

    doing(ArchiveFailure::Step::Commit);
    backup.dropNewRecords();
    // Other desktops' windows read the store anew once the commit is theirs to see.
    announceTrafficChange(server);
    crashPoint("archive-server-checked");
    // The last moment at which the run may stop: the commit is what changes the store.
    control.checkStop();
    transaction.commit();
    m_outcome.replaced = true;
    crashPoint("archive-committed");
}

// Every day's summaries in one grouped statement, which reads the old records once; the
// Log then names each day as it did statement by statement, from the statement's count
// of the summaries stored for each day. Should the statement fail, the days are done
// again one statement each from a savepoint before it, so the failure names its day.
void ArchiveWork::summariseDaysOnServer(
    PgConnection& server, const std::string& records, JobControl& control)
{
    const std::string sql = archivesql::serverDaySummaries(records);
    QSet<QString> stored;
    const auto summarise = [&](int first, int count) {
        QStringList days;
        QStringList summarised;
        for (int index = first; index < first + count; ++index) {
            days << QString::fromStdString(storedDay(m_period.day(index)));
            summarised << QString::fromStdString(summaryDate(m_period.day(index)));
        }
        doing(ArchiveFailure::Step::SummariseDay, {}, m_period.day(first));
        const PgResult counts = server.run(sql,
            { summaryMark(), qint64(0), textArray(days), textArray(summarised), days.first(),
                QString::fromStdString(pastStoredDay(m_period.day(first + count - 1))) });
        for (int row = 0; row < counts.rowCount(); ++row)
            stored.insert(counts.textAt(row, 0));
    };
    if (m_period.dayCount() > 0) {
        server.runScript("SAVEPOINT archive_summaries");
        try {
            summarise(0, m_period.dayCount());
        } catch (const std::exception&) {
            server.runScript("ROLLBACK TO SAVEPOINT archive_summaries");
            for (int index = 0; index < m_period.dayCount(); ++index)
                summarise(index, 1);
        }
        server.runScript("RELEASE SAVEPOINT archive_summaries");
    }
    for (int index = 0; index < m_period.dayCount(); ++index) {
        const QDate day = m_period.day(index);
        log(ArchiveEntry::Kind::Day, {}, day);
        if (stored.contains(QString::fromStdString(summaryDate(day))))
            log(ArchiveEntry::Kind::DayStored, {}, day);
        crashPoint("archive-day-stored");
        control.progress(daysDoneText(index + 1, m_period.dayCount()));
    }
    control.checkStop();
}

} // namespace virel
