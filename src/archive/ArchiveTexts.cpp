/*
 * Words the archive run's results in Russian for the Log list, message boxes and command line. A
 * failure is put together from two halves: the step that was under way and its cause, which is
 * either the check's disagreement or a plain reason. The log entry, the message box text and the
 * command line text all reuse that joined sentence, so a change to it shows in each of them. The
 * functions keep no state and only read the structures they are given, so they can be called in
 * any order.
 */
#include "archive/ArchiveTexts.h"

#include "core/DayText.h"

#include <QStringList>

namespace virel {
namespace {

// The group as the user reads it: "lan 10.0.0.5 → wan 64.233.161.99".
QString groupText(const QList<std::optional<QString>>& group)
{
    QStringList fields;
    for (const std::optional<QString>& field : group)
        fields << field.value_or(QStringLiteral("(пусто)"));
    // Pads a short group with empty texts, since the line below reads indexes 0 to 3 whatever the
    // group's size; without it a shorter list would be read past its end. Fields after the fourth
    // are not shown.
    while (fields.size() < 4)
        fields << QString();
    return QStringLiteral("%1 %2 → %3 %4").arg(fields[0], fields[1], fields[2], fields[3]);
}

QString bytesText(const ArchiveTally& tally)
{
    return QStringLiteral("origsent %1, termsent %2")
        .arg(qint64(tally.orig))
        .arg(qint64(tally.term));
}

QString tallyText(const ArchiveTally& tally)
{
    // Three records with 100 and 200 bytes read "3 (origsent 100, termsent 200)".
    return QStringLiteral("%1 (%2)").arg(tally.records).arg(bytesText(tally));
}

// Both the step that copies the resume point and the check that finds it missing.
QString resumePointNotCopied()
{
    return QStringLiteral("точка продолжения импорта не перенесена");
}

// What the step was doing, as the failure's text begins.
QString stepText(const ArchiveFailure& failure)
{
    using Step = ArchiveFailure::Step;
    switch (failure.step) {
    // An empty step tells archiveFailureText() to show the cause alone: a refusal's reason, such
    // as the text holdWriting returned, is already a whole message.
    case Step::Refused:
    case Step::Unexpected:
        return {};
    case Step::Release:
        return QStringLiteral("соединение с базой не закрыто");
    case Step::Stopped:
        return QStringLiteral("архивация остановлена до замены %1").arg(failure.file);
    case Step::StoppedOnServer:
        return QStringLiteral("архивация остановлена до записи новых данных на сервер");
    case Step::DeadRunFiles:
        return QStringLiteral("файлы прерванной архивации не удалены");
    case Step::Backup:
        // On a server store the backup schema has no name yet while the run waits for
        // the store's writer lock.
        if (failure.file.isEmpty())
            return QStringLiteral("резервная копия не сделана");
        return QStringLiteral("резервная копия %1 не сделана").arg(failure.file);
    case Step::OpenBackup:
        return QStringLiteral("резервная база %1 не открылась").arg(failure.file);
    case Step::CreateNew:
        return QStringLiteral("новая база %1 не создана").arg(failure.file);
    case Step::SummariseDay:
        return QStringLiteral("перенос данных за %1 не выполнен").arg(writeDayText(failure.day));
    case Step::CopyAfterPeriod:
        return QStringLiteral("перенос данных после периода архивации не выполнен");
    case Step::CopyPairs:
        return QStringLiteral("перенос имен IP адресов не выполнен");
    case Step::CopyResumePoint:
        return resumePointNotCopied();
    case Step::MakeIndexes:
        return QStringLiteral("индексы новой базы не созданы");
    case Step::BuildSummaries:
        return QStringLiteral("сводки по дням новой базы не построены");
    // ArchiveWork sets this step for the pass that sorts the old records by date as well as for
    // the comparison at the end, so an error thrown in either begins with these words.
    case Step::Check:
        return QStringLiteral("новая база не прошла проверку");
    case Step::Commit:
        return QStringLiteral("новая база не записана на диск");
    case Step::Replace:
        return QStringLiteral("новая база не поставлена на место %1").arg(failure.file);
    }
    // Reached only by a value that no case names; the empty result then leaves the cause to stand
    // alone.
    return {};
}

} // namespace

QString archiveDisagreementText(const ArchiveDisagreement& found)
{
    using Kind = ArchiveDisagreement::Kind;
    // Not every disagreement belongs to a day: ArchiveWork builds the Summaries one without
    // setting it, so an invalid date becomes an empty text here instead of going to
    // writeDayText().
    const QString day = found.day.isValid() ? writeDayText(found.day) : QString();
    switch (found.kind) {
    // What the two tallies hold depends on the kind. Here `created` is what was selected for the
    // totals, not what the new database contains.
    case Kind::DaySelection:
        return QStringLiteral("за %1 записей, чьи даты называют этот день, %2, а выбрано для "
                              "итогов %3")
            .arg(day, tallyText(found.backup), tallyText(found.created));
    case Kind::ExtraGroup:
        return QStringLiteral("за %1 в новой базе лишняя запись группы %2")
            .arg(day, groupText(found.group));
    case Kind::GroupTwice:
        return QStringLiteral("за %1 группа %2 записана дважды").arg(day, groupText(found.group));
    // Only the bytes are compared in words. Record counts would differ even when all is well,
    // since 40 old records of a group become one summary.
    case Kind::GroupSums:
        return QStringLiteral("за %1 не сходятся суммы группы %2: в резервной базе %3, в новой %4")
            .arg(day, groupText(found.group), bytesText(found.backup), bytesText(found.created));
    case Kind::NotMarked:
        return QStringLiteral("за %1 запись группы %2 не помечена как итог дня")
            .arg(day, groupText(found.group));
    case Kind::MissingGroup:
        return QStringLiteral("за %1 в новой базе нет итога группы %2")
            .arg(day, groupText(found.group));
    case Kind::KeptRecords:
        return QStringLiteral("записи с %1 и без даты: в резервной базе %2, в новой %3")
            .arg(day, tallyText(found.backup), tallyText(found.created));
    // The order is turned round: `created` comes first as the count found, and `backup` carries
    // the count expected, summaries plus copied records.
    case Kind::RecordCount:
        return QStringLiteral("в новой базе %1 записей, а итогов и перенесенных записей %2")
            .arg(found.created.records)
            .arg(found.backup.records);
    // For the names, orig and term carry two byte totals instead of traffic, so they are printed
    // here directly and not through bytesText(), which would label them origsent and termsent.
    case Kind::Pairs:
        return QStringLiteral("имена IP: в резервной базе %1 (%2 и %3 байт), в новой %4 (%5 и "
                              "%6 байт)")
            .arg(found.backup.records)
            .arg(qint64(found.backup.orig))
            .arg(qint64(found.backup.term))
            .arg(found.created.records)
            .arg(qint64(found.created.orig))
            .arg(qint64(found.created.term));
    case Kind::ResumePoint:
        return resumePointNotCopied();
    // `created` is again not the new database: it is what the pass over the backup sorted by date.
    case Kind::SortedWhole:
        return QStringLiteral("в резервной базе записей %1, а разобрано по датам %2")
            .arg(tallyText(found.backup), tallyText(found.created));
    // The list may be empty, when the days agree and only irregularRecordsAgree() failed; the
    // sentence then ends without " за ". With two days it ends in " за " and both, parted by a
    // comma.
    case Kind::Summaries: {
        QStringList days;
        for (const QString& stored : found.days)
            days << shownStoredDay(stored);
        return QStringLiteral("сводки по дням новой базы расходятся с ее записями%1")
            .arg(days.isEmpty() ? QString()
                                : QStringLiteral(" за ") + days.join(QStringLiteral(", ")));
    }
    }
    return {};
}

QString archiveCheckFiguresText(const ArchiveCheckFigures& figures)
{
    // Each arg() fills the lowest marker still left, so the calls must stay in the order of the
    // numbers %1 to %9. The figures read as a breakdown of the backup: 100 records might be 20
    // before the first day, 70 within the period and 10 from the end day on or undated.
    return QStringLiteral("Проверка: записей в резервной базе %1: до %2 - %3, за %4 дн. - %5 "
                          "(итогов %6, суммы совпадают), с %7 и без даты - %8 (как в новой "
                          "базе); имен IP %9 - как в резервной базе")
        .arg(figures.backupRecords)
        .arg(writeDayText(figures.firstDay))
        .arg(figures.dropped)
        .arg(figures.dayCount)
        .arg(figures.summarised)
        .arg(figures.summaries)
        .arg(writeDayText(figures.endDay))
        .arg(figures.kept)
        .arg(figures.pairs);
}

QString archiveFailureText(const ArchiveFailure& failure)
{
    const QString step = stepText(failure);
    // A disagreement goes before the reason: when the check finds one, ArchiveWork::run() fills in
    // only the disagreement and leaves the reason empty.
    const QString cause
        = failure.disagreement ? archiveDisagreementText(*failure.disagreement) : failure.reason;
    if (step.isEmpty())
        return cause;
    // A stop was asked for and run() gives it no reason, so joining the halves would leave a colon
    // with nothing after it.
    if (failure.step == ArchiveFailure::Step::Stopped
        || failure.step == ArchiveFailure::Step::StoppedOnServer)
        return step;
    // Both texts go in with one arg() call, so a "%1" or "%2" inside a step's file name or a
    // system's error text is left as it is. Two chained calls could replace it.
    return QStringLiteral("%1: %2").arg(step, cause);
}

QString archiveFailureText(const ArchiveOutcome& outcome)
{
    return outcome.failure ? archiveFailureText(*outcome.failure) : QString();
}

QString archiveEntryText(const ArchiveEntry& entry)
{
    using Kind = ArchiveEntry::Kind;
    switch (entry.kind) {
    case Kind::Releasing:
        return QStringLiteral("Отключение зависимостей");
    case Kind::BackingUp:
        return QStringLiteral("Резервное копирование базы в ") + entry.file;
    case Kind::Waiting:
        return QStringLiteral("Ждите...");
    case Kind::OpeningBackup:
        return QStringLiteral("Открытие резервной базы");
    case Kind::OpeningEmpty:
        return QStringLiteral("Открытие пустой базы");
    case Kind::OpeningNew:
        return QStringLiteral("Открытие рекордсета новой базы");
    case Kind::Transferring:
        return QStringLiteral("Перенос данных");
    // `file` is the dead run's backup and `otherFile` the working database it was compared with;
    // both are bare names without a folder.
    case Kind::DeadBackupRemoved:
        return QStringLiteral("Удалена резервная база %1 прерванной архивации: она совпадала с %2")
            .arg(entry.file, entry.otherFile);
    case Kind::DeadBackupKept:
        return QStringLiteral("Резервная база %1 прерванной архивации оставлена: %2 с тех пор "
                              "изменилась")
            .arg(entry.file, entry.otherFile);
    case Kind::Day:
        return QStringLiteral("Дата: ") + writeDayText(entry.day);
    case Kind::DayStored:
        return QStringLiteral("Внос данных за ") + writeDayText(entry.day);
    case Kind::CopyingAfterPeriod:
        return QStringLiteral("Перенос данных после периода архивации");
    case Kind::CopyingPairs:
        return QStringLiteral("Перенос имен IP адресов");
    case Kind::PairsCopied:
        return QStringLiteral("Перенесено ") + QString::number(entry.count);
    case Kind::Checked:
        return archiveCheckFiguresText(entry.figures);
    // ArchiveWork::fail() attaches the failure to this entry and logs Unchanged or
    // UnchangedOnServer right after it. An entry without a failure still gives the opening words.
    case Kind::Failed:
        return QStringLiteral("Архивация не выполнена: ")
            + (entry.failure ? archiveFailureText(*entry.failure) : QString());
    case Kind::Unchanged:
        return QStringLiteral("База %1 осталась прежней").arg(entry.file);
    case Kind::UnchangedOnServer:
        return QStringLiteral("Таблицы базы на сервере остались прежними, резервная схема не "
                              "создана");
    }
    return {};
}

QString daysDoneText(int done, int total)
{
    // summariseDays() passes index + 1 once a day is done, so a period of 30 days counts from 1 to
    // 30 and never shows 0. The "N из M" must stay at the end, where the progress line expects it.
    return QStringLiteral("Обработано дней %1 из %2").arg(done).arg(total);
}

QString daysUnit()
{
    return QStringLiteral("дней");
}

QString archiveDoneText()
{
    return QStringLiteral("Архивация базы выполнена!");
}

QString archiveFailedMessage(const ArchiveFailure& failure)
{
    // The full stop after the failure is added here, so the step and disagreement texts above
    // carry none.
    return QStringLiteral("Архивация базы не выполнена: %1.\n\nРабочая база осталась такой, "
                          "какой была до архивации.")
        .arg(archiveFailureText(failure));
}

QString archiveCommandFailureText(const ArchiveFailure& failure, bool onServer)
{
    return QStringLiteral("архивация не выполнена, %1: %2")
        .arg(onServer ? QStringLiteral("таблицы базы на сервере не изменены")
                      : QStringLiteral("base.mdb не изменена"),
            archiveFailureText(failure));
}

QString archiveServerDoneText(const QString& backupSchema)
{
    // One arg() call fills both places of %1. The name is quoted in the command so that the server
    // takes it exactly as written, capitals included, and CASCADE is needed because the schema
    // still holds the old records' tables.
    return QStringLiteral("Прежние записи сохранены на сервере в схеме %1; когда они станут "
                          "не нужны: DROP SCHEMA \"%1\" CASCADE")
        .arg(backupSchema);
}

} // namespace virel
