#pragma once

#include "store/server/PgConnection.h"

#include <QTextStream>

#include <optional>

namespace virel {

class AppFolder;
class Platform;
class TerminalProgress;

// --copy-to-server: the app folder's base.mdb copied into the empty server store that
// its database.ini names. In two steps around the folder's writer lock, which keeps
// the imports off base.mdb meanwhile: the server is reached before the lock is taken,
// so a server that cannot be reached holds no import up. base.mdb is only read.
class ServerCopyCommand {
public:
    ServerCopyCommand(
        const AppFolder& folder, QTextStream& out, Platform& console, TerminalProgress& progress);

    // Reads database.ini and connects to the server; the exit code after telling the
    // user why it cannot.
    std::optional<int> connect();
    // Under the writer lock: copies base.mdb and prints what it moved; the exit code.
    int run();

private:
    int failed(const std::exception& error);

    const AppFolder& m_folder;
    QTextStream& m_out;
    Platform& m_console;
    TerminalProgress& m_progress;
    PgConnection m_server;
};

} // namespace virel
