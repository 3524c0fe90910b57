// The steps of an archiving run on a server store (see ArchiveWork.h): those of a
// database file have their own file, ArchiveWork.cpp.
#include "archive/ArchiveCheck.h"
#include "archive/ArchiveQueries.h"
#include "archive/ArchiveTexts.h"
#include "archive/ArchiveWork.h"
#include "archive/ServerArchiveBackup.h"
#include "core/BackgroundJob.h"
#include "core/CrashPoint.h"
#include "store/Database.h"
#include "store/Statement.h"
#include "store/Transaction.h"
#include "store/server/PgConnection.h"
#include "store/server/TrafficChange.h"

#include <QStringList>

namespace virel {

// One transaction from the first step to the commit: the live tables change for other
// connections only when it commits, after the check, and every way of not getting there
// (a failure, a stop, the process killed, the connection lost) rolls all of it back.
void ArchiveWork::transferOnServer(JobControl& control)
{
    doing(ArchiveFailure::Step::Backup);
    Database store = Database::connect(*m_store);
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
    {
        Statement summary = store.prepare(archivesql::serverDaySummary(backup.records()));
        for (int index = 0; index < m_period.dayCount(); ++index) {
            const QDate day = m_period.day(index);
            doing(ArchiveFailure::Step::SummariseDay, {}, day);
            log(ArchiveEntry::Kind::Day, {}, day);
            summary.bindAll({ summaryMark(), qint64(0), QString::fromStdString(storedDay(day)),
                QString::fromStdString(pastStoredDay(day)),
                QString::fromStdString(summaryDate(day)) });
            summary.run();
            if (store.changes() > 0)
                log(ArchiveEntry::Kind::DayStored, {}, day);
            crashPoint("archive-day-stored");
            control.progress(daysDoneText(index + 1, m_period.dayCount()));
            control.checkStop();
        }
    }

    // The check's pass over every old record, before the copy: it lists the records whose
    // date names no day, which the copy keeps.
    doing(ArchiveFailure::Step::Check);
    QStringList undated;
    while (check.sortNextRecords()) {
        for (const std::int64_t key : check.takeUndatedKeys())
            undated << QString::number(key);
        control.checkStop();
    }
    log(ArchiveEntry::Kind::CopyingAfterPeriod);
    doing(ArchiveFailure::Step::CopyAfterPeriod);
    store.execute(archivesql::serverRecordsKept(backup.records()),
        { QString::fromStdString(storedDay(m_period.to)), u'{' + undated.join(u',') + u'}' });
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

} // namespace virel
