#pragma once

#include "shell/CommandLine.h"

#include <QTextStream>

namespace virel {

class AppFolder;
class ReverseResolver;

// Runs a mode without a window on the app folder's vl.ini and base.mdb: the same
// commands as the window's buttons. The import and the naming hold the window's lock,
// since they write what the window writes; the report only reads base.mdb and holds
// none. Results go to `out`; every failure is one line on `err` and a non-zero exit code.
int runCommand(
    const CommandLine& command, const AppFolder& folder, QTextStream& out, QTextStream& err);
// The same with the resolver --names asks in place of the system's.
int runCommand(const CommandLine& command, const AppFolder& folder, QTextStream& out,
    QTextStream& err, ReverseResolver& resolver);

} // namespace virel
