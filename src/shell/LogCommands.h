#pragma once

#include "logimport/ImportRun.h"
#include "logimport/ImportTexts.h"
#include "logimport/LogArchive.h"

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>

namespace virel {

class Database;
class JobControl;
class Platform;

// What the log commands need of whoever runs them, the main window or the command line.
class LogCommandHost {
public:
    virtual ~LogCommandHost() = default;
    // Rewrites vl.ini whole from the current values with this log path and resume
    // line; throws AppError.
    virtual void saveSettings(const QString& logPath, const QByteArray& resumeLine) = 0;
    // A progress text, shown in the main window's title.
    virtual void showProgress(const QString& text) = 0;
};

// What one import is to do, taken on the thread that starts it: the log, the line it
// resumes after, and for "Архивация Log-файла" the file the log then moves into.
struct ImportWork {
    QString logPath;
    QByteArray resumeLine;
    QString archivePath;
};

// What one import did, on whichever thread it ran; nothing in it has been shown yet.
struct ImportWorkOutcome {
    // The line the import resumed after, once reconciled with the database's.
    QByteArray startLine;
    bool settingsStale = false;
    std::optional<ImportResult> imported;
    // The import failed (rolled back whole), or was stopped at a safe point.
    std::exception_ptr failure;
    bool stopped = false;
    // The store was a server's (its busy message names no base.mdb).
    bool onServer = false;
    // For an archiving: how moving the log went, when it was tried.
    std::optional<LogArchiveOutcome> archived;
    std::exception_ptr archiveFailure;
};

// "Read LOG" and "Архивация Log-файла" without widgets: they talk to the user only
// through the platform and return what happened, so the window and the command line
// run the same sequence. They own the log path and the resume line.
//
// Each command is cut in three: what runs before on the caller's thread (the dialogs,
// the first title), the work, which may run on a job's thread (runImport), and what runs
// after on the caller's thread (the messages, the rewrite of vl.ini). The command line
// runs the three in a row (readLog, archiveLog).
class LogCommands {
public:
    LogCommands(Platform& platform, LogCommandHost& host);

    void setSource(const QString& logPath, const QByteArray& resumeLine);
    const QString& logPath() const { return m_logPath; }
    const QByteArray& resumeLine() const { return m_resumeLine; }

    // Takes the database's resume line where an import committed but was stopped before
    // it rewrote vl.ini, and rewrites the file. Runs at start-up and before every import.
    void reconcile(Database& database);
    // After another process (a scheduled import) has moved the database's resume point
    // on since this one last saw it, its line becomes the one the next save writes. Only
    // reads the point: cheap enough for every change the window notices.
    void followDatabase(Database& database);

    // "Read LOG": nothing after telling the user why nothing was taken in. The grid is
    // the caller's to refresh.
    std::optional<ImportResult> readLog(Database& database);

    // The latest import stopped because another program held base.mdb past the wait.
    bool databaseWasBusy() const { return m_databaseWasBusy; }

    // "Архивация Log-файла": imports, then moves the log's content into an archive
    // file. True when the import ran, so the grid needs refreshing.
    bool archiveLog(Database& database);

    // The pieces of the two commands. The dialogs of "Архивация Log-файла": the archive
    // file chosen, empty when the user cancelled.
    QString askArchivePath();
    // The import's first title.
    void importStarting();
    ImportWork work(const QString& archivePath = {}) const;
    // The work itself, for any thread, on the database it is given: never throws, the
    // outcome says what happened. Progress texts go to `control`, which may stop it at a
    // safe point: the import then rolls back whole.
    static ImportWorkOutcome runImport(
        Database& database, const ImportWork& work, JobControl& control);
    // Shows what the import did and rewrites vl.ini; the result when it took lines in.
    std::optional<ImportResult> importEnded(const ImportWorkOutcome& outcome);
    // The same for an archiving; true when the import ran, so the grid needs refreshing.
    bool archiveEnded(const ImportWorkOutcome& outcome);

private:
    // Rewrites vl.ini with the current resume line; false after telling the user.
    bool saveMirror(QString (*failureText)(const QString& reason));
    ImportWorkOutcome runHere(Database& database, const ImportWork& work);

    Platform& m_platform;
    LogCommandHost& m_host;
    QString m_logPath;
    QByteArray m_resumeLine;
    // The database's resume line as this process last saw or stored it.
    std::optional<QByteArray> m_databaseLine;
    bool m_databaseWasBusy = false;
};

} // namespace virel
