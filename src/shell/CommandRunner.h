#pragma once

#include "shell/CommandLine.h"

#include <QTextStream>

namespace virel {

class AppFolder;

// Runs a mode without a window on the app folder's vl.ini and base.mdb: the same
// commands as the window's buttons, holding the same lock. Results go to `out`; every
// failure is one line on `err` and a non-zero exit code.
int runCommand(
    const CommandLine& command, const AppFolder& folder, QTextStream& out, QTextStream& err);
// A mode that takes no values.
int runCommand(CommandMode mode, const AppFolder& folder, QTextStream& out, QTextStream& err);

} // namespace virel
