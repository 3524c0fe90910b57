#include "shell/ServerCopyCommand.h"

#include "core/AppError.h"
#include "core/AppFolder.h"
#include "core/CrashPoint.h"
#include "core/Platform.h"
#include "shell/CommandLine.h"
#include "shell/TerminalProgress.h"
#include "store/Database.h"
#include "store/Schema.h"
#include "store/server/ServerAddress.h"
#include "store/server/ServerCopy.h"
#include "store/server/ServerTexts.h"

#include <QFileInfo>

namespace virel {

ServerCopyCommand::ServerCopyCommand(
    const AppFolder& folder, QTextStream& out, Platform& console, TerminalProgress& progress)
    : m_folder(folder)
    , m_out(out)
    , m_console(console)
    , m_progress(progress)
{
}

std::optional<int> ServerCopyCommand::connect()
{
    // A database.ini that is missing or that the program refuses (a password in it)
    // is the folder not being set up for the copy yet.
    std::optional<QString> address;
    try {
        address = readServerAddress(m_folder.serverAddressFile());
    } catch (const std::exception& error) {
        m_console.showMessage(serverCopyFailedText(reasonOf(error)));
        return ExitNotConfigured;
    }
    if (!address) {
        m_console.showMessage(noServerAddressText(m_folder.serverAddressFile()));
        return ExitNotConfigured;
    }
    // Nothing is made for the copy: a base.mdb from the template would hold nothing.
    if (!QFileInfo(m_folder.databaseFile()).isFile()) {
        m_console.showMessage(noBaseToCopyText(m_folder.databaseFile()));
        return ExitFailed;
    }
    try {
        m_server = PgConnection::connect(*address);
    } catch (const std::exception& error) {
        return failed(error);
    }
    return std::nullopt;
}

int ServerCopyCommand::run()
{
    try {
        Database base = Database::open(m_folder.databaseFile());
        checkSchema(base);
        // An older base.mdb lacks the resume point's table or columns; only the window's
        // start and --import bring it up to date, since the copy changes nothing.
        Statement version = base.prepare("PRAGMA user_version");
        if (!version.step() || version.int64At(0) < kSchemaVersion) {
            m_console.showMessage(olderBaseText(m_folder.databaseFile()));
            return ExitFailed;
        }
        Statement count = base.prepare("SELECT count(*) FROM Statistic");
        const qint64 total = count.step() ? count.int64At(0) : -1;
        m_progress.show(0, total, recordsCopiedUnit());
        const ServerCopyOutcome outcome
            = copyToServer(base, m_server, [this, total](std::int64_t records) {
                  m_progress.show(records, total, recordsCopiedUnit());
              });
        m_progress.clear();
        crashPoint("copy.after-commit");
        for (const QString& line : serverCopyLines(outcome))
            m_out << line << Qt::endl;
        return ExitDone;
    } catch (const std::exception& error) {
        return failed(error);
    }
}

int ServerCopyCommand::failed(const std::exception& error)
{
    m_progress.clear();
    m_console.showMessage(serverCopyFailedText(reasonOf(error)));
    // Another writer of the server store held its lock past the wait.
    return isBusyFailure(error) ? ExitFolderBusy : ExitFailed;
}

} // namespace virel
