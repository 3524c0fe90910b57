#include "shell/LogCommands.h"

#include "core/CrashPoint.h"
#include "core/DefaultSuffix.h"
#include "core/Platform.h"
#include "core/StoreError.h"
#include "logimport/LogArchive.h"
#include "logimport/ResumePoint.h"

namespace virel {

QString databaseBusyText()
{
    return QStringLiteral("База данных base.mdb занята другой программой, которая читает или "
                          "пишет ее; чтение Log-файла не выполнено, в базу ничего не добавлено. "
                          "Закройте ту программу и повторите чтение.");
}

LogCommands::LogCommands(Platform& platform, LogCommandHost& host)
    : m_platform(platform)
    , m_host(host)
{
}

void LogCommands::setSource(const QString& logPath, const QByteArray& resumeLine)
{
    m_logPath = logPath;
    m_resumeLine = resumeLine;
}

bool LogCommands::saveMirror(const QString& failureText)
{
    try {
        m_host.saveSettings(m_logPath, m_resumeLine);
    } catch (const std::exception& error) {
        m_platform.showMessage(failureText.arg(reasonOf(error)));
        return false;
    }
    return true;
}

void LogCommands::reconcile(Database& database)
{
    const ResumeChoice choice = chooseResumeLine(database, m_resumeLine, m_logPath);
    if (!choice.settingsStale)
        return;
    m_resumeLine = choice.line;
    // The database holds the right line whatever happens to the file now.
    saveMirror(QStringLiteral("Не удалось сохранить настройки:\n%1"));
}

std::optional<ImportResult> LogCommands::readLog(Database& database)
{
    m_host.showProgress(QStringLiteral("Поиск точки восстановления в Log-файле. Ждите..."));
    // While the run goes on the count is of lines read; at its end it is of the records
    // appended, as the command line prints it.
    const auto showCount = [this](qint64 count) {
        m_host.showProgress(QStringLiteral("Добавлено записей ") + QString::number(count));
    };
    ImportResult result;
    m_databaseWasBusy = false;
    try {
        reconcile(database);
        result = importLog(database, m_logPath, m_resumeLine, [&](qint64 lines) {
            showCount(lines);
            m_host.linesRead(lines);
        });
    } catch (const std::exception& error) {
        m_databaseWasBusy = isBusyFailure(error);
        m_platform.showMessage(m_databaseWasBusy
                ? databaseBusyText()
                : QStringLiteral("Чтение Log-файла прервано, в базу ничего не добавлено. "
                                 "Следующее чтение начнется с того же места.\n%1")
                      .arg(reasonOf(error)));
        return std::nullopt;
    }
    showCount(result.recordsAppended);
    m_resumeLine = result.lastLine;
    // The records and the resume point are committed: a file that cannot be rewritten now
    // is put right from the database by the next start or import.
    saveMirror(QStringLiteral("Записи добавлены в базу, но файл настроек не удалось "
                              "сохранить; его первая строка будет исправлена при следующем "
                              "запуске.\n%1"));
    crashPoint("import.after-mirror");
    if (result.resumeLineMissing && result.linesCounted > 0) {
        m_platform.showMessage(
            QStringLiteral("Строка, на которой остановилось прошлое чтение, в Log-файле не найдена "
                           "(файл заменен или начат заново), поэтому прочитаны все его строки."));
    }
    return result;
}

bool LogCommands::archiveLog(Database& database)
{
    // A name typed without an extension gets the one the dialog's filter offers.
    const QString archivePath = withDefaultSuffix(
        m_platform.saveFileName(QStringLiteral("Выберите файл, куда будет помещен архив Log-файла"),
            { QStringLiteral("Файлы журналов(*.log)"), QStringLiteral("*.log") }),
        QStringLiteral("log"));
    if (archivePath.isEmpty())
        return false;
    m_platform.showMessage(QStringLiteral("Выключите Tftpd32 Server, затем нажите кнопку ОК"));
    m_platform.showMessage(QStringLiteral("Сейчас будет произведено чтение данных из Log-файла"));
    const std::optional<ImportResult> imported = readLog(database);
    if (!imported)
        return false;
    if (imported->unfinishedBytes > 0) {
        // Emptying the log would discard a line the import has not taken in yet.
        m_platform.showMessage(QStringLiteral(
            "Последняя строка Log-файла не дописана: Tftpd32 Server еще пишет в него, "
            "поэтому архивация не выполнена. Выключите Tftpd32 Server и повторите архивацию."));
        return true;
    }
    try {
        switch (archiveLogFile(m_logPath, archivePath, m_resumeLine, imported->bytesRead)) {
        case LogArchiveOutcome::Archived:
            // Else the next import would look for the line where it stood before, which
            // the growing log may fill with a line of the same text. Should this fail,
            // the log is shorter than the kept size and is searched by content: nothing
            // to tell the user.
            try {
                markResumeLineAtLogStart(database, m_logPath);
            } catch (const std::exception&) {
            }
            m_platform.showMessage(QStringLiteral("Архивация выполнена"));
            break;
        case LogArchiveOutcome::LogGrew:
            m_platform.showMessage(QStringLiteral(
                "Пока шло чтение, в Log-файл были записаны новые строки, поэтому он не очищен. "
                "Выключите Tftpd32 Server и повторите архивацию."));
            break;
        case LogArchiveOutcome::ArchiveIsLog:
            m_platform.showMessage(QStringLiteral(
                "Архив не может быть самим Log-файлом. Выберите для архива другой файл."));
            break;
        }
    } catch (const std::exception& error) {
        m_platform.showMessage(
            QStringLiteral("Архивация не выполнена, Log-файл оставлен как был.\n%1")
                .arg(reasonOf(error)));
    }
    return true;
}

} // namespace virel
