#include "shell/LogCommands.h"

#include "core/AppError.h"
#include "core/BackgroundJob.h"
#include "core/CrashPoint.h"
#include "core/DefaultSuffix.h"
#include "core/Platform.h"
#include "logimport/ResumePoint.h"

namespace virel {
namespace {

QString addedText(qint64 count)
{
    return QStringLiteral("Добавлено записей ") + QString::number(count);
}

// A failure kept from the work, in the user's words; `busy` says whether another
// program held base.mdb past the wait.
QString reasonOfFailure(const std::exception_ptr& failure, bool* busy = nullptr)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        if (busy)
            *busy = isBusyFailure(error);
        return reasonOf(error);
    } catch (...) {
    }
    return QStringLiteral("неизвестная ошибка");
}

} // namespace

QString databaseBusyText()
{
    return QStringLiteral("База данных base.mdb занята другой программой, которая читает или "
                          "пишет ее; чтение Log-файла не выполнено, в базу ничего не добавлено. "
                          "Закройте ту программу и повторите чтение.");
}

QString skippedLinesText(const ImportResult& result)
{
    if (result.notConnectionLines == 0 && result.unreadableLines == 0)
        return {};
    return QStringLiteral("Пропущено строк: не о соединениях %1, о соединениях, но нечитаемых %2")
        .arg(result.notConnectionLines)
        .arg(result.unreadableLines);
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
    const std::optional<ResumePoint> stored = readResumePoint(database);
    m_databaseLine = stored ? stored->resumeLine : QByteArray();
    const ResumeChoice choice = chooseResumeLine(database, m_resumeLine, m_logPath);
    if (!choice.settingsStale)
        return;
    m_resumeLine = choice.line;
    // The database holds the right line whatever happens to the file now.
    saveMirror(QStringLiteral("Не удалось сохранить настройки:\n%1"));
}

void LogCommands::followDatabase(Database& database)
{
    const std::optional<ResumePoint> stored = readResumePoint(database);
    const QByteArray line = stored ? stored->resumeLine : QByteArray();
    if (m_databaseLine == line)
        return;
    if (stored)
        m_resumeLine = line;
    m_databaseLine = line;
}

void LogCommands::importStarting()
{
    m_host.showProgress(QStringLiteral("Поиск точки восстановления в Log-файле. Ждите..."));
}

ImportWork LogCommands::work(const QString& archivePath) const
{
    return { m_logPath, m_resumeLine, archivePath };
}

ImportWorkOutcome LogCommands::runImport(
    Database& database, const ImportWork& work, JobControl& control)
{
    ImportWorkOutcome outcome;
    outcome.startLine = work.resumeLine;
    try {
        const ResumeChoice choice = chooseResumeLine(database, work.resumeLine, work.logPath);
        outcome.startLine = choice.line;
        outcome.settingsStale = choice.settingsStale;
        // While the run goes on the count is of lines read; at its end it is of the
        // records appended, as the command line prints it. Every hundred lines is also
        // a safe point to stop at: nothing is committed before the end.
        outcome.imported
            = importLog(database, work.logPath, outcome.startLine, [&control](qint64 count) {
                  control.checkStop();
                  control.progress(addedText(count));
              });
    } catch (const JobStopped&) {
        outcome.stopped = true;
        return outcome;
    } catch (...) {
        outcome.failure = std::current_exception();
        return outcome;
    }
    if (work.archivePath.isEmpty() || outcome.imported->unfinishedBytes > 0)
        return outcome;
    try {
        outcome.archived = archiveLogFile(work.logPath, work.archivePath,
            outcome.imported->lastLine, outcome.imported->bytesRead);
        if (outcome.archived == LogArchiveOutcome::Archived) {
            // Else the next import would look for the line where it stood before, which
            // the growing log may fill with a line of the same text. Should this fail,
            // the log is shorter than the kept size and is searched by content: nothing
            // to tell the user.
            try {
                markResumeLineAtLogStart(database, work.logPath);
            } catch (const std::exception&) {
            }
        }
    } catch (...) {
        outcome.archiveFailure = std::current_exception();
    }
    return outcome;
}

std::optional<ImportResult> LogCommands::importEnded(const ImportWorkOutcome& outcome)
{
    m_databaseWasBusy = false;
    if (outcome.settingsStale && outcome.startLine != m_resumeLine) {
        m_resumeLine = outcome.startLine;
        if (!outcome.imported)
            saveMirror(QStringLiteral("Не удалось сохранить настройки:\n%1"));
    }
    if (outcome.stopped)
        return std::nullopt;
    if (!outcome.imported) {
        const QString reason = reasonOfFailure(outcome.failure, &m_databaseWasBusy);
        m_platform.showMessage(m_databaseWasBusy
                ? databaseBusyText()
                : QStringLiteral("Чтение Log-файла прервано, в базу ничего не добавлено. "
                                 "Следующее чтение начнется с того же места.\n%1")
                      .arg(reason));
        return std::nullopt;
    }
    const ImportResult& result = *outcome.imported;
    const QString skipped = skippedLinesText(result);
    m_host.showProgress(addedText(result.recordsAppended)
        + (skipped.isEmpty() ? QString() : QStringLiteral(". ") + skipped));
    m_resumeLine = result.lastLine;
    m_databaseLine = result.lastLine;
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

ImportWorkOutcome LogCommands::runHere(Database& database, const ImportWork& work)
{
    importStarting();
    InlineJobControl control([this](const QString& text) { m_host.showProgress(text); });
    return runImport(database, work, control);
}

std::optional<ImportResult> LogCommands::readLog(Database& database)
{
    return importEnded(runHere(database, work()));
}

QString LogCommands::askArchivePath()
{
    // A name typed without an extension gets the one the dialog's filter offers.
    const QString archivePath = withDefaultSuffix(
        m_platform.saveFileName(QStringLiteral("Выберите файл, куда будет помещен архив Log-файла"),
            { QStringLiteral("Файлы журналов(*.log)"), QStringLiteral("*.log") }),
        QStringLiteral("log"));
    if (archivePath.isEmpty())
        return {};
    m_platform.showMessage(QStringLiteral("Выключите Tftpd32 Server, затем нажите кнопку ОК"));
    m_platform.showMessage(QStringLiteral("Сейчас будет произведено чтение данных из Log-файла"));
    return archivePath;
}

bool LogCommands::archiveLog(Database& database)
{
    const QString archivePath = askArchivePath();
    if (archivePath.isEmpty())
        return false;
    return archiveEnded(runHere(database, work(archivePath)));
}

bool LogCommands::archiveEnded(const ImportWorkOutcome& outcome)
{
    const std::optional<ImportResult> imported = importEnded(outcome);
    if (!imported)
        return false;
    if (imported->unfinishedBytes > 0) {
        // Emptying the log would discard a line the import has not taken in yet.
        m_platform.showMessage(QStringLiteral(
            "Последняя строка Log-файла не дописана: Tftpd32 Server еще пишет в него, "
            "поэтому архивация не выполнена. Выключите Tftpd32 Server и повторите архивацию."));
        return true;
    }
    if (outcome.archiveFailure) {
        m_platform.showMessage(
            QStringLiteral("Архивация не выполнена, Log-файл оставлен как был.\n%1")
                .arg(reasonOfFailure(outcome.archiveFailure)));
        return true;
    }
    switch (outcome.archived.value_or(LogArchiveOutcome::LogGrew)) {
    case LogArchiveOutcome::Archived:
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
    return true;
}

} // namespace virel
