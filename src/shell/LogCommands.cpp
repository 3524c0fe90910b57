#include "shell/LogCommands.h"

#include "core/AppError.h"
#include "core/BackgroundJob.h"
#include "core/CrashPoint.h"
#include "core/DefaultSuffix.h"
#include "core/Platform.h"
#include "logimport/ImportTexts.h"
#include "logimport/ResumePoint.h"
#include "store/Database.h"

#include <QScopeGuard>

namespace virel {
namespace {

// A failure kept from the work, in the user's words; `busy` says whether another
// program held base.mdb past the wait.
QString reasonOfFailure(const std::exception_ptr& failure, bool* busy = nullptr)
{
    if (busy)
        *busy = isBusyFailure(failure);
    return reasonOf(failure);
}

} // namespace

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

bool LogCommands::saveMirror(QString (*failureText)(const QString& reason))
{
    try {
        m_host.saveSettings(m_logPath, m_resumeLine);
    } catch (const std::exception& error) {
        m_platform.showMessage(failureText(reasonOf(error)));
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
    saveMirror(settingsNotSavedText);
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
    m_host.showProgress(resumeSearchText());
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
    outcome.onServer = database.isServer();
    // Another desktop's writer on a server store is waited for as the folder's own
    // commands are (MainSession): with the same title, ended by a stop.
    database.setWriterWait(&control, otherWriterWaitText());
    const auto waitEnds = qScopeGuard([&database] { database.setWriterWait(nullptr); });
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
                  control.progress(recordsAddedText(count));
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
            saveMirror(settingsNotSavedText);
    }
    if (outcome.stopped)
        return std::nullopt;
    if (!outcome.imported) {
        const QString reason = reasonOfFailure(outcome.failure, &m_databaseWasBusy);
        m_platform.showMessage(
            m_databaseWasBusy ? databaseBusyText(outcome.onServer) : importFailedText(reason));
        return std::nullopt;
    }
    const ImportResult& result = *outcome.imported;
    m_host.showProgress(importSummaryText(result));
    m_resumeLine = result.lastLine;
    m_databaseLine = result.lastLine;
    // The records and the resume point are committed: a file that cannot be rewritten now
    // is put right from the database by the next start or import.
    saveMirror(settingsNotSavedAfterImportText);
    crashPoint("import.after-mirror");
    if (result.resumeLineMissing && result.linesCounted > 0)
        m_platform.showMessage(resumeLineMissingText());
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
    const QString archivePath
        = withDefaultSuffix(m_platform.saveFileName(archiveFileDialogTitle(), archiveFileFilter()),
            QStringLiteral("log"));
    if (archivePath.isEmpty())
        return {};
    m_platform.showMessage(stopSyslogServerText());
    m_platform.showMessage(importComingText());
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
        m_platform.showMessage(lastLineUnfinishedText());
        return true;
    }
    if (outcome.archiveFailure) {
        m_platform.showMessage(logArchiveFailedText(reasonOfFailure(outcome.archiveFailure)));
        return true;
    }
    m_platform.showMessage(
        logArchiveOutcomeText(outcome.archived.value_or(LogArchiveOutcome::LogGrew)));
    return true;
}

} // namespace virel
