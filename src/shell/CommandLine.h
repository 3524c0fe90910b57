#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

namespace virel {

// What the executable was asked to do.
enum class CommandMode {
    Window,
    Import,
    Archive,
    Help,
    // The arguments make no sense; CommandLine::error says why.
    Invalid,
};

// The exit codes every mode without a window shares.
enum CommandExit {
    ExitDone = 0,
    ExitFailed = 1,
    ExitNotConfigured = 2,
    ExitFolderBusy = 3,
    ExitUsage = 4,
};

struct CommandLine {
    CommandMode mode = CommandMode::Window;
    QString error;
    // --archive: the first day summarised and the day from which records are kept.
    QDate archiveFrom;
    QDate archiveTo;
};

// The one reader of the executable's arguments (without the program name).
CommandLine parseCommandLine(const QStringList& arguments);

QString usageText();

} // namespace virel
