#pragma once

#include "logimport/ImportRun.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace virel {

class Database;
class Platform;

// What the log commands need of whoever runs them, the main window or the command line.
class LogCommandHost {
public:
    virtual ~LogCommandHost() = default;
    // Rewrites vl.ini whole from the current values with this log path and resume
    // line; throws StoreError.
    virtual void saveSettings(const QString& logPath, const QByteArray& resumeLine) = 0;
    // A progress text, shown in the main window's title.
    virtual void showProgress(const QString& text) = 0;
    // The lines an import has read so far, every hundred lines, for a count of its own.
    virtual void linesRead(qint64) { }
};

// "Read LOG" and "Архивация Log-файла" without widgets: they talk to the user only
// through the platform and return what happened, so the window and the command line
// run the same sequence. They own the log path and the resume line.
class LogCommands {
public:
    LogCommands(Platform& platform, LogCommandHost& host);

    void setSource(const QString& logPath, const QByteArray& resumeLine);
    const QString& logPath() const { return m_logPath; }
    const QByteArray& resumeLine() const { return m_resumeLine; }

    // Takes the database's resume line where an import committed but was stopped before
    // it rewrote vl.ini, and rewrites the file. Runs at start-up and before every import.
    void reconcile(Database& database);

    // "Read LOG": nothing after telling the user why nothing was taken in. The grid is
    // the caller's to refresh.
    std::optional<ImportResult> readLog(Database& database);

    // The latest readLog stopped because another program held base.mdb past the wait.
    bool databaseWasBusy() const { return m_databaseWasBusy; }

    // "Архивация Log-файла": imports, then moves the log's content into an archive
    // file. True when the import ran, so the grid needs refreshing.
    bool archiveLog(Database& database);

private:
    // Rewrites vl.ini with the current resume line; false after telling the user.
    bool saveMirror(const QString& failureText);

    Platform& m_platform;
    LogCommandHost& m_host;
    QString m_logPath;
    QByteArray m_resumeLine;
    bool m_databaseWasBusy = false;
};

// What the user reads when another program holds base.mdb past the wait.
QString databaseBusyText();

} // namespace virel
