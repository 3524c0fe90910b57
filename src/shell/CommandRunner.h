#pragma once

#include "shell/CommandLine.h"

#include "shell/AppLock.h"

#include <QTextStream>

#include <chrono>

namespace virel {

class AppFolder;
class ReverseResolver;

// Runs a mode without a window on the app folder's vl.ini and base.mdb: the same
// commands as the window's buttons. The import, the naming and the archive run hold the
// folder's writer lock, waiting up to `writerWait` for it while the window's import or
// another command writes; they run while a window is open, except the archive run,
// which replaces base.mdb under the window and so refuses while one is open. The
// copy to a server holds it while it reads base.mdb; the report only reads base.mdb and
// holds none. Results go to `out`; every failure is one
// line on `err` and a non-zero exit code.
int runCommand(
    const CommandLine& command, const AppFolder& folder, QTextStream& out, QTextStream& err);
// The same with the resolver --names asks in place of the system's.
int runCommand(const CommandLine& command, const AppFolder& folder, QTextStream& out,
    QTextStream& err, ReverseResolver& resolver,
    std::chrono::milliseconds writerWait = kWriterLockWait);

} // namespace virel
