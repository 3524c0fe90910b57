#include "shell/CommandRunner.h"

#include "archive/ArchiveRun.h"
#include "archive/ArchiveTexts.h"
#include "core/AppError.h"
#include "core/AppFolder.h"
#include "core/Clock.h"
#include "core/MainSettings.h"
#include "core/MessageQuote.h"
#include "naming/NamesRun.h"
#include "naming/NamingTexts.h"
#include "naming/SystemResolver.h"
#include "shell/AppLock.h"
#include "shell/ConsolePlatform.h"
#include "shell/FolderStore.h"
#include "shell/LogCommands.h"
#include "shell/ReportCommand.h"
#include "shell/ServerCopyCommand.h"
#include "shell/TerminalProgress.h"
#include "store/Schema.h"
#include "store/StoreCheck.h"
#include "store/StoreTexts.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace virel {
namespace {

// vl.ini as it was read, rewritten with the commands' resume line.
class CommandHost : public LogCommandHost {
public:
    CommandHost(const AppFolder& folder, MainSettings settings, TerminalProgress& progress)
        : m_folder(folder)
        , m_settings(std::move(settings))
        , m_progress(progress)
    {
    }

    void saveSettings(const QString& logPath, const QByteArray& resumeLine) override
    {
        m_settings.logPath = logPath;
        m_settings.resumeLine = resumeLine;
        saveMainSettingsFile(m_folder.settingsFile(), m_settings);
    }
    // The import's "Добавлено записей N" counts the lines read while it runs.
    void showProgress(const QString& text) override
    {
        m_progress.showCountIn(text, linesReadUnit());
    }

private:
    const AppFolder& m_folder;
    MainSettings m_settings;
    TerminalProgress& m_progress;
};

// The progress line goes where the messages go, and only when that is the process's
// standard error on a terminal: never into a stream a test or a pipe reads.
bool errorsGoToTerminal(QTextStream& err)
{
    const auto* file = qobject_cast<QFile*>(err.device());
    return file && file->handle() == fileno(stderr) && TerminalProgress::standardErrorIsTerminal();
}

int runImport(Database& database, LogCommands& commands, QTextStream& out, QTextStream& err,
    TerminalProgress& progress)
{
    const std::optional<ImportResult> result = commands.readLog(database);
    progress.clear();
    if (!result)
        return commands.databaseWasBusy() ? ExitFolderBusy : ExitFailed;
    out << recordsAddedText(result->recordsAppended) << Qt::endl;
    if (const QString skipped = skippedLinesText(*result); !skipped.isEmpty())
        err << skipped << Qt::endl;
    return ExitDone;
}

// What discovery and a failed replacement stored stays; a failed discovery is not
// followed by the replacement.
int runNames(Database& database, ReverseResolver& resolver, QTextStream& out, Platform& console,
    TerminalProgress& progress)
{
    const NamesOutcome outcome = discoverAndReplaceNames(database, resolver,
        [&progress](const QString& text) { progress.showCountIn(text, namesProgressUnit()); });
    progress.clear();
    out << destinationPairsAddedText(outcome.discovery.destinationPairs) << Qt::endl;
    out << sourcePairsAddedText(outcome.discovery.sourcePairs) << Qt::endl;
    if (!outcome.discovery.failure)
        out << addressesReplacedText(outcome.pairsReplaced) << Qt::endl;
    if (outcome.failure) {
        console.showMessage(namesCommandFailureText(outcome));
        return ExitFailed;
    }
    return ExitDone;
}

// "Архивация базы": the runner's own connection is the one to let go of base.mdb (a
// server store's tables need no letting go).
int runArchive(Database& database, const AppFolder& folder, const ArchiveArguments& archive,
    QTextStream& out, Platform& console, TerminalProgress& progress)
{
    const bool onServer = database.isServer();
    ArchiveRun::Hooks hooks;
    hooks.log = [&out, &progress](const ArchiveEntry& entry) {
        progress.clear();
        out << archiveEntryText(entry) << Qt::endl;
    };
    hooks.releaseDatabase = [&database] { database.close(); };
    hooks.progress = [&progress](const QString& text) { progress.showCountIn(text, daysUnit()); };
    const ArchiveOutcome outcome = virel::runArchive(
        folder, Clock::system(), { archive.from, archive.to }, std::move(hooks));
    progress.clear();
    if (!outcome.replaced) {
        console.showMessage(
            archiveCommandFailureText(outcome.failure.value_or(ArchiveFailure {}), onServer));
        return outcome.failure && outcome.failure->busy ? ExitFolderBusy : ExitFailed;
    }
    out << archiveDoneText() << Qt::endl;
    if (onServer)
        out << archiveServerDoneText(outcome.backupFile) << Qt::endl;
    return ExitDone;
}

// "--check": what the check found, a line for each finding.
int runCheck(Database& database, QTextStream& out)
{
    const StoreCheckResult result = checkStore(database);
    for (const QString& line : storeCheckLines(result))
        out << line << Qt::endl;
    return result.allWasRight() ? ExitDone : ExitFailed;
}

// Naming and archiving work on the records a user already has: an empty base.mdb made
// from the template would be named or archived to no purpose and reported as done. Only
// the window's start and --import make base.mdb.
QString missingDatabaseMessage(const AppFolder& folder)
{
    return QStringLiteral("нет базы %1: запустите программу с окном или с --import, они "
                          "создадут ее из %2; команда не выполнена")
        .arg(folder.databaseFile(), QFileInfo(folder.emptyDatabaseFile()).fileName());
}

QString lockFileFailure(const AppFolder& folder, const QString& lockFile)
{
    return QStringLiteral("в папке %1 нельзя создать файл блокировки %2 "
                          "(нет прав на запись или диск заполнен); команда не выполнена")
        .arg(quoteForMessage(folder.path()), quoteForMessage(lockFile));
}

// The modes that write base.mdb and vl.ini, each under the folder's writer lock, which
// they wait for while the window's import or another command writes; the copy to a
// server takes it too, so that no import adds to base.mdb while it is being copied.
// The archive run of base.mdb also needs the window lock: it replaces base.mdb, which an
// open window reads. On a server store it runs beside an open window: its transaction
// and the server's writer lock keep other writers out, and the window's readers never
// hold it up.
bool archiveNeedsWindowLock(const AppFolder& folder)
{
    try {
        return !folderStore(folder).isServer();
    } catch (const std::exception&) {
        // A database.ini refused: the run stops with its reason once under the writer lock.
        return false;
    }
}

int runLockedCommand(const CommandLine& command, const AppFolder& folder, QTextStream& out,
    QTextStream& err, ReverseResolver& resolver, std::chrono::milliseconds writerWait)
{
    TerminalProgress progress(err, errorsGoToTerminal(err));
    ConsolePlatform console(err, &progress);
    AppLock window(AppLock::windowLockFile(folder));
    if (command.mode == CommandMode::Archive && archiveNeedsWindowLock(folder)) {
        switch (window.tryLock()) {
        case AppLock::Outcome::Taken:
            break;
        case AppLock::Outcome::InUse:
            console.showMessage(
                QStringLiteral("в папке %1 открыто окно программы: пока оно открыто, базу "
                               "архивирует только панель «Архивация базы» этого окна; "
                               "команда не выполнена")
                    .arg(quoteForMessage(folder.path())));
            return ExitFolderBusy;
        case AppLock::Outcome::CannotCreate:
            console.showMessage(lockFileFailure(folder, folder.lockFile()));
            return ExitFolderBusy;
        }
    }
    std::optional<ServerCopyCommand> serverCopy;
    if (command.mode == CommandMode::CopyToServer) {
        serverCopy.emplace(folder, out, console, progress);
        if (const std::optional<int> refused = serverCopy->connect())
            return *refused;
    }
    AppLock writer(AppLock::writerLockFile(folder));
    switch (writer.lock(writerWait)) {
    case AppLock::Outcome::Taken:
        break;
    case AppLock::Outcome::InUse:
        console.showMessage(
            QStringLiteral("в папку %1 пишет другая команда или окно программы, и за %2 с "
                           "она не закончила; команда не выполнена")
                .arg(quoteForMessage(folder.path()))
                .arg(qMax<qint64>(1, writerWait.count() / 1000)));
        return ExitFolderBusy;
    case AppLock::Outcome::CannotCreate:
        console.showMessage(lockFileFailure(folder, AppLock::writerLockFile(folder)));
        return ExitFolderBusy;
    }
    if (serverCopy)
        return serverCopy->run();
    // Where database.ini names a server, the records are there: a mode of a database file
    // only (the check) stops here, before it could touch base.mdb.
    StoreLocation store;
    try {
        store = storeForMode(folder, command.mode);
    } catch (const std::exception& error) {
        console.showMessage(reasonOf(error));
        return ExitFailed;
    }
    try {
        if (command.mode == CommandMode::Check) {
            if (!QFileInfo(folder.databaseFile()).isFile()) {
                console.showMessage(missingDatabaseMessage(folder));
                return ExitFailed;
            }
            Database database = openStore(store, folder.emptyDatabaseFile());
            return runCheck(database, out);
        }
        MainSettings settings = readMainSettingsFile(folder.settingsFile());
        if (settings.logPath.isEmpty() || settings.logPath == MainSettings::firstRunMarker()) {
            console.showMessage(
                QStringLiteral("Log-файл не выбран; запустите программу с окном и укажите его"));
            return ExitNotConfigured;
        }
        // A server store has its tables made or checked as it opens; a database file made
        // now from the template would hold no records to work on.
        const bool needsRecords
            = command.mode == CommandMode::Names || command.mode == CommandMode::Archive;
        if (needsRecords && !store.isServer() && !QFileInfo(folder.databaseFile()).isFile()) {
            console.showMessage(missingDatabaseMessage(folder));
            return ExitFailed;
        }
        Database database = openStore(store, folder.emptyDatabaseFile());
        CommandHost host(folder, settings, progress);
        LogCommands commands(console, host);
        commands.setSource(settings.logPath, settings.resumeLine);
        switch (command.mode) {
        case CommandMode::Import:
            return runImport(database, commands, out, err, progress);
        case CommandMode::Names:
            return runNames(database, resolver, out, console, progress);
        case CommandMode::Archive:
            return runArchive(database, folder, command.archive, out, console, progress);
        case CommandMode::Window:
        case CommandMode::Check:
        case CommandMode::CopyToServer:
        case CommandMode::Report:
        case CommandMode::Help:
        case CommandMode::Version:
        case CommandMode::Invalid:
            break;
        }
        console.showMessage(QStringLiteral("нет такой команды"));
        return ExitUsage;
    } catch (const std::exception& error) {
        if (isBusyFailure(error)) {
            console.showMessage(QStringLiteral("база данных %1 занята другой программой, которая "
                                               "читает или пишет ее; команда не выполнена")
                                    .arg(store.isServer() ? QStringLiteral("на сервере PostgreSQL")
                                                          : folder.databaseFile()));
            return ExitFolderBusy;
        }
        console.showMessage(QStringLiteral("команда не выполнена, в базу ничего не добавлено: %1")
                                .arg(reasonOf(error)));
        return ExitFailed;
    }
}

} // namespace

int runCommand(const CommandLine& command, const AppFolder& folder, QTextStream& out,
    QTextStream& err, ReverseResolver& resolver, std::chrono::milliseconds writerWait)
{
    if (command.mode == CommandMode::Report)
        return runReportCommand(command.report, folder, out, err);
    return runLockedCommand(command, folder, out, err, resolver, writerWait);
}

int runCommand(
    const CommandLine& command, const AppFolder& folder, QTextStream& out, QTextStream& err)
{
    return runCommand(command, folder, out, err, systemResolver());
}

} // namespace virel
