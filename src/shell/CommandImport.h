#pragma once

#include <QTextStream>

namespace virel {

class AppFolder;

// The exit codes of `virel-traffic --import`.
enum CommandImportExit {
    ImportDone = 0,
    ImportFailed = 1,
    ImportNotConfigured = 2,
    ImportFolderBusy = 3,
};

// Imports the new lines of the app folder's log without a window, for cron or a
// systemd timer: the same import as "Read LOG", on the same vl.ini and base.mdb.
// Prints the count on `out`; a failure is one line on `err` and a non-zero result,
// with nothing appended and vl.ini unchanged.
int runCommandImport(const AppFolder& folder, QTextStream& out, QTextStream& err);

} // namespace virel
