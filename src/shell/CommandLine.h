#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

namespace virel {

// What the executable was asked to do.
enum class CommandMode {
    Window,
    Import,
    // Name discovery and then the replacement of addresses by names.
    Names,
    Report,
    Archive,
    // The database's integrity and its day summaries against the records.
    Check,
    // base.mdb copied into the empty server store that database.ini names.
    CopyToServer,
    Help,
    Version,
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

// What --report asks for: the period as day.month.year texts (both valid dates, the
// first not after the last), the report kind 0 to 3, the users to restrict it to (none:
// every named user), and the PDF file that takes the printed sheets or the .svg or .png
// file that takes the chart, instead of CSV on standard output (at most one of the two;
// "-": the document goes to standard output, a chart as SVG).
struct ReportArguments {
    QString fromDate;
    QString toDate;
    int kind = 0;
    QStringList users;
    QString pdfFile;
    QString chartFile;

    bool operator==(const ReportArguments&) const = default;
    // The sheets and the chart are drawn in fonts, which needs a QGuiApplication.
    bool drawsPictures() const { return !pdfFile.isEmpty() || !chartFile.isEmpty(); }
};

// What --archive asks for: the first day summarised and the day from which records are
// kept as they are.
struct ArchiveArguments {
    QDate from;
    QDate to;

    bool operator==(const ArchiveArguments&) const = default;
};

struct CommandLine {
    CommandMode mode = CommandMode::Window;
    QString error;
    ReportArguments report;
    ArchiveArguments archive;
    // --folder DIR, given with any mode: the app folder to work on; empty when not given.
    QString folder;
};

// The one reader of the executable's arguments (without the program name).
CommandLine parseCommandLine(const QStringList& arguments);

// The help text; folderLine says which app folder this run would use.
QString usageText(const QString& folderLine = {});
// "virel-traffic" and the version, with the commit it was built from when known.
QString versionText();

} // namespace virel
