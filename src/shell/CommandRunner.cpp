#include "shell/CommandRunner.h"

#include "archive/ArchiveRun.h"
#include "core/AppFolder.h"
#include "core/Clock.h"
#include "core/MainSettings.h"
#include "core/StoreError.h"
#include "shell/AppLock.h"
#include "shell/ConsolePlatform.h"
#include "shell/LogCommands.h"
#include "store/Schema.h"

namespace virel {
namespace {

// vl.ini as it was read, rewritten with the commands' resume line.
class CommandHost : public LogCommandHost {
public:
    CommandHost(const AppFolder& folder, MainSettings settings)
        : m_folder(folder)
        , m_settings(std::move(settings))
    {
    }

    void saveSettings(const QString& logPath, const QByteArray& resumeLine) override
    {
        m_settings.logPath = logPath;
        m_settings.resumeLine = resumeLine;
        saveMainSettingsFile(m_folder.settingsFile(), m_settings);
    }
    void showProgress(const QString&) override { }

private:
    const AppFolder& m_folder;
    MainSettings m_settings;
};

int runImport(Database& database, LogCommands& commands, QTextStream& out)
{
    const std::optional<ImportResult> result = commands.readLog(database);
    if (!result)
        return ExitFailed;
    out << QStringLiteral("Добавлено записей ") << result->recordsAppended << Qt::endl;
    return ExitDone;
}

// "Архивация базы": the runner's own connection is the one to let go of base.mdb.
int runArchiveCommand(Database& database, const AppFolder& folder, const CommandLine& command,
    QTextStream& out, Platform& console)
{
    ArchiveRun::Hooks hooks;
    hooks.log = [&out](const QString& entry) { out << entry << Qt::endl; };
    hooks.releaseDatabase = [&database] { database.close(); };
    const ArchiveOutcome outcome = runArchive(
        folder, Clock::system(), { command.archiveFrom, command.archiveTo }, std::move(hooks));
    if (!outcome.replaced) {
        console.showMessage(QStringLiteral("архивация не выполнена, base.mdb не изменена: %1")
                                .arg(outcome.failure));
        return ExitFailed;
    }
    out << QStringLiteral("Архивация базы выполнена!") << Qt::endl;
    return ExitDone;
}

} // namespace

int runCommand(CommandMode mode, const AppFolder& folder, QTextStream& out, QTextStream& err)
{
    CommandLine command;
    command.mode = mode;
    return runCommand(command, folder, out, err);
}

int runCommand(
    const CommandLine& command, const AppFolder& folder, QTextStream& out, QTextStream& err)
{
    const CommandMode mode = command.mode;
    ConsolePlatform console(err);
    AppLock lock(folder.lockFile());
    switch (lock.tryLock()) {
    case AppLock::Outcome::Taken:
        break;
    case AppLock::Outcome::InUse:
        console.showMessage(
            QStringLiteral("папка %1 занята: открыто окно программы или идет другой импорт; "
                           "команда не выполнена")
                .arg(folder.path()));
        return ExitFolderBusy;
    case AppLock::Outcome::CannotCreate:
        console.showMessage(QStringLiteral("в папке %1 нельзя создать файл блокировки %2 "
                                           "(нет прав на запись или диск заполнен); "
                                           "команда не выполнена")
                                .arg(folder.path(), folder.lockFile()));
        return ExitFolderBusy;
    }
    try {
        MainSettings settings = readMainSettingsFile(folder.settingsFile());
        if (settings.logPath.isEmpty() || settings.logPath == MainSettings::firstRunMarker()) {
            console.showMessage(
                QStringLiteral("Log-файл не выбран; запустите программу с окном и укажите его"));
            return ExitNotConfigured;
        }
        Database database = openWorkingDatabase(folder.databaseFile(), folder.emptyDatabaseFile());
        CommandHost host(folder, settings);
        LogCommands commands(console, host);
        commands.setSource(settings.logPath, settings.resumeLine);
        switch (mode) {
        case CommandMode::Import:
            return runImport(database, commands, out);
        case CommandMode::Archive:
            return runArchiveCommand(database, folder, command, out, console);
        case CommandMode::Window:
        case CommandMode::Help:
        case CommandMode::Invalid:
            break;
        }
        console.showMessage(QStringLiteral("нет такой команды"));
        return ExitUsage;
    } catch (const std::exception& error) {
        console.showMessage(QStringLiteral("команда не выполнена, в базу ничего не добавлено: %1")
                                .arg(reasonOf(error)));
        return ExitFailed;
    }
}

} // namespace virel
