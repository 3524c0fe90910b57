/*
 * Builds the Russian messages about reading and archiving the log from the counts, reasons and
 * outcomes that callers pass in. The code keeps no state and touches neither the log nor the
 * database, so calls need no order. A failure's reason goes on a line of its own below the fixed
 * sentence.
 */
#include "logimport/ImportTexts.h"

#include "logimport/ImportRun.h"

namespace virel {

QString recordsAddedText(qint64 count)
{
    return QStringLiteral("Добавлено записей ") + QString::number(count);
}

QString linesReadUnit()
{
    return QStringLiteral("прочитано строк");
}

QString skippedLinesText(const ImportResult& result)
{
    // One non-zero count is enough to show both: 3 and 0 give "не о соединениях 3, о соединениях,
    // но нечитаемых 0".
    if (result.notConnectionLines == 0 && result.unreadableLines == 0)
        return {};
    return QStringLiteral("Пропущено строк: не о соединениях %1, о соединениях, но нечитаемых %2")
        .arg(result.notConnectionLines)
        .arg(result.unreadableLines);
}

QString importSummaryText(const ImportResult& result)
{
    const QString skipped = skippedLinesText(result);
    // The separator comes only with a skipped part, so 5 records and no skipped lines end as
    // "Добавлено записей 5", without a trailing full stop.
    return recordsAddedText(result.recordsAppended)
        + (skipped.isEmpty() ? QString() : QStringLiteral(". ") + skipped);
}

QString resumeSearchText()
{
    return QStringLiteral("Поиск точки восстановления в Log-файле. Ждите...");
}

// True only for a failure before the commit, because the text promises that the database gained
// nothing.
QString importFailedText(const QString& reason)
{
    return QStringLiteral("Чтение Log-файла прервано, в базу ничего не добавлено. "
                          "Следующее чтение начнется с того же места.\n%1")
        .arg(reason);
}

QString databaseBusyText(bool onServer)
{
    // The remedy differs: a server's writer may be on another computer and is waited for, while
    // the program holding the file is to be closed.
    if (onServer)
        return QStringLiteral(
            "В базу данных на сервере пишет другая программа (импорт, архивация или замена "
            "адресов на другом компьютере); чтение Log-файла не выполнено, в базу ничего не "
            "добавлено. Повторите чтение, когда та программа закончит.");
    return QStringLiteral("База данных base.mdb занята другой программой, которая читает или "
                          "пишет ее; чтение Log-файла не выполнено, в базу ничего не добавлено. "
                          "Закройте ту программу и повторите чтение.");
}

QString resumeLineMissingText()
{
    return QStringLiteral("Строка, на которой остановилось прошлое чтение, в Log-файле не найдена "
                          "(файл заменен или начат заново), поэтому прочитаны все его строки.");
}

QString settingsNotSavedText(const QString& reason)
{
    return QStringLiteral("Не удалось сохранить настройки:\n%1").arg(reason);
}

QString settingsNotSavedAfterImportText(const QString& reason)
{
    // The records are already committed here, so the text must not say that nothing was added.
    return QStringLiteral("Записи добавлены в базу, но файл настроек не удалось "
                          "сохранить; его первая строка будет исправлена при следующем "
                          "запуске.\n%1")
        .arg(reason);
}

QString archiveFileDialogTitle()
{
    return QStringLiteral("Выберите файл, куда будет помещен архив Log-файла");
}

FileFilter archiveFileFilter()
{
    return { QStringLiteral("Файлы журналов(*.log)"), QStringLiteral("*.log") };
}

QString stopSyslogServerText()
{
    return QStringLiteral("Выключите Tftpd32 Server, затем нажите кнопку ОК");
}

QString importComingText()
{
    return QStringLiteral("Сейчас будет произведено чтение данных из Log-файла");
}

QString lastLineUnfinishedText()
{
    return QStringLiteral(
        "Последняя строка Log-файла не дописана: Tftpd32 Server еще пишет в него, "
        "поэтому архивация не выполнена. Выключите Tftpd32 Server и повторите архивацию.");
}

QString logArchiveFailedText(const QString& reason)
{
    return QStringLiteral("Архивация не выполнена, Log-файл оставлен как был.\n%1").arg(reason);
}

QString logArchiveOutcomeText(LogArchiveOutcome outcome)
{
    switch (outcome) {
    case LogArchiveOutcome::Archived:
        return QStringLiteral("Архивация выполнена");
    // archiveLogFile() gives this both before the copy and after it, so the text speaks only of
    // the log and does not say whether an archive was made.
    case LogArchiveOutcome::LogGrew:
        return QStringLiteral(
            "Пока шло чтение, в Log-файл были записаны новые строки, поэтому он не очищен. "
            "Выключите Tftpd32 Server и повторите архивацию.");
    case LogArchiveOutcome::ArchiveIsLog:
        return QStringLiteral(
            "Архив не может быть самим Log-файлом. Выберите для архива другой файл.");
    }
    // Reached only by a value outside the enumerators; the switch has no default, so compilers can
    // warn about an unhandled one.
    return {};
}

} // namespace virel
