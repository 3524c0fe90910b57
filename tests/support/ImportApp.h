#pragma once

#include "core/AppFolder.h"

#include <QByteArray>
#include <QProcess>
#include <QString>

#include <memory>

namespace virel::test {

// How one run of `virel-traffic --import` ended, seen from outside.
struct ImportExit {
    QProcess::ExitStatus status = QProcess::NormalExit;
    // The exit code, or the number of the signal that ended a crashed run.
    int code = -1;
    QByteArray out;
    QByteArray err;

    bool isNormal(int expectedCode) const
    {
        return status == QProcess::NormalExit && code == expectedCode;
    }
    // Ended by SIGKILL, as a power cut or `kill -9` ends it.
    bool isKilled() const;
    QString describe() const;
};

// What an import is started with beyond what cron gives it.
struct ImportLaunch {
    // The crash point to die at (VIREL_CRASH_AT); none when empty.
    QByteArray crashAt;
    // The largest file the run may write, in bytes, as on a disk that is nearly full;
    // no limit when negative. Unix only.
    qint64 fileSizeLimit = -1;
};

// An installation that cron runs `virel-traffic --import` in: a folder with its own
// copy of the executable (the app folder is the executable's folder), the log fw.log
// beside it and vl.ini naming that log.
class ImportApp {
public:
    // Copies `executable` into `folder`, which must exist; throws std::runtime_error
    // when it cannot.
    ImportApp(const QString& folder, const QString& executable);

    AppFolder folder() const { return AppFolder(m_folder); }
    QString logPath() const;

    // Writes vl.ini naming the log, with `resumeLine` as its line 1.
    void saveSettings(const QByteArray& resumeLine) const;
    // Line 1 of vl.ini as it is now.
    QByteArray savedResumeLine() const;

    // Starts an import without waiting for it.
    std::unique_ptr<QProcess> start(const ImportLaunch& launch = {}) const;
    // Runs an import to its end.
    ImportExit run(const ImportLaunch& launch = {}) const;
    // Who the app folder's lock file says holds the folder, and what that process is
    // now, for a report of an import that found the folder in use.
    QString lockHolder() const;

    // Waits for a started import to end and reads what it said.
    static ImportExit finish(QProcess& process);

private:
    QString m_folder;
    QString m_program;
};

} // namespace virel::test
