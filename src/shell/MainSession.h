#pragma once

#include "browser/TrafficBrowser.h"
#include "core/AppFolder.h"
#include "core/BackgroundJob.h"
#include "core/MainSettings.h"
#include "shell/AppLock.h"
#include "shell/LogCommands.h"
#include "shell/MainState.h"
#include "store/StoreLocation.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace virel {

class Clock;
class Platform;
class ServerChangeWatch;

// The work of this process beside the session's own that reads or writes base.mdb on
// connections of its own, and so keeps the archive run from replacing the file now.
struct OtherDatabaseWork {
    bool reportWindowOpen = false;
    bool namesWindowShown = false;
    // Discovery or replacement, which go on after the address-name window was closed.
    bool namingRunGoingOn = false;
};

// The main window's session without its widgets: the window lock, vl.ini, the first-run
// decision, the main connection, the log commands and the traffic grid's refresh, and
// what the archive run needs of them. The window shows what it says and tells it what
// the filter panel and the grid hold now; a test drives it without any window.
//
// The import ("Read LOG", and the import inside "Архивация Log-файла") and the refresh's
// heavy reads run as background jobs, each on a connection of its own, so the window
// keeps answering. The import also holds the folder's writer lock while it writes, so
// it takes turns with the scheduled commands. A change another process commits
// (a scheduled import) is noticed within a second or two and refreshes the grid.
class MainSession : public QObject, private LogCommandHost {
    Q_OBJECT
public:
    enum class StartOutcome { Running, Quit };

    // The clock gives the period a vl.ini without one shows.
    MainSession(
        AppFolder folder, Platform& platform, const Clock& clock, QObject* parent = nullptr);
    // Stops a job still going at its next safe point and waits for it.
    ~MainSession() override;

    // What the window shows of vl.ini's values: the filter boxes, the sort list, the
    // column widths. Without it the session keeps the values it read.
    void setShownValues(std::function<void(MainSettings&)> shownValues);
    // The key of the grid's current record, kept current by a refresh that follows a
    // change of another process.
    void setCurrentKey(std::function<std::optional<std::int64_t>()> currentKey);
    void setOtherWork(std::function<OtherDatabaseWork()> otherWork);
    // How long the window's import waits for a scheduled command's write to end.
    void setWriterLockWait(std::chrono::milliseconds wait) { m_writerWait = wait; }
    // How often the database is asked whether another process changed it.
    void setChangeCheckInterval(std::chrono::milliseconds interval);

    // Start-up, in two steps around the window applying what was read: the window lock
    // and vl.ini, then the first-run setup or the main connection. Quit means the
    // application ends at once: after the first-run setup or a failure already told.
    StartOutcome begin();
    const MainSettings& settingsRead() const { return m_read; }
    StartOutcome open();
    bool isStarted() const { return m_started; }

    // Writes vl.ini from what the window shows now. False after telling the user why not.
    bool SaveConfig();

    // "Read LOG": starts the import. False when it cannot start now.
    bool readLog();
    // "Архивация Log-файла": the dialogs, then the import and the log's archiving.
    bool archiveLog();
    // Refills the grid and the totals from the filter panel as it stands. A refresh
    // asked for while one runs follows it.
    void RefTab();

    bool importRunning() const { return m_import.isRunning(); }
    bool refreshRunning() const { return m_refresh.isRunning(); }
    // No job runs and none waits to: what the window shows is what the database holds.
    bool isIdle() const { return !importRunning() && !refreshRunning() && !m_refreshAgain; }

    // The one rule for the archive run: a text says why it must not start now.
    QString archiveRefusal();
    // The writer lock for the length of the run, taken at its start and given back at
    // its end; a text says why it cannot be had now (a scheduled command writes).
    QString holdWriterForArchive();
    void releaseWriterAfterArchive();
    // The address-name window's replacement rewrites Statistic for as long as it runs:
    // the writer lock is held meanwhile where it is free, so a scheduled import waits
    // for it instead of failing on a busy database.
    void setReplacementRunning(bool running);

    // Around the archive's swap of base.mdb: the grid and the main connection let go,
    // then come back on the new file.
    void releaseForArchive();
    void reopenAfterArchive();

    // Closing the window: a job still going is stopped at a safe point (an import rolls
    // back whole) or waited for; vl.ini keeps the window's values and, as line 1, the
    // database's resume point.
    void shutdown();

    MainState& state() { return m_state; }
    const LogCommands& logCommands() const { return m_logCommands; }
    TrafficBrowser& browser() { return m_browser; }

Q_SIGNALS:
    // A text for the window's title.
    void progressed(const QString& text);
    // The import began or ended: the commands that must not run with it are disabled
    // meanwhile.
    void importRunningChanged(bool running);
    // The grid's model and the totals are new; `keptRow` is the row of the record that
    // was current, -1 where it is gone or none was kept.
    void refreshed(int keptRow);

private:
    // Asks the import and the refresh to stop and waits for both: an import stopped
    // rolls back whole, a refresh only reads.
    void stopJobs();
    bool runFirstRunSetup();
    bool openMainConnection();
    MainSettings shownSettings() const;
    void writeSettings();
    void saveSettings(const QString& logPath, const QByteArray& resumeLine) override;
    void showProgress(const QString& text) override;

    bool startImport(const QString& archivePath);
    void importEnded();
    // `automatic`: after another process's change, keeping the current record and the
    // clipboard.
    void refresh(bool automatic);
    void refreshEnded();
    void checkForChanges();
    std::optional<std::int64_t> dataVersion();

    AppFolder m_folder;
    Platform& m_platform;
    const Clock& m_clock;
    AppLock m_windowLock;
    // Held for the archive run's length.
    AppLock m_archiveWriterLock;
    AppLock m_replacementWriterLock;
    MainSettings m_read;
    MainState m_state;
    LogCommands m_logCommands;
    TrafficBrowser m_browser;
    bool m_started = false;
    bool m_closing = false;
    std::chrono::milliseconds m_writerWait = kWriterLockWait;

    std::function<void(MainSettings&)> m_shownValues;
    std::function<std::optional<std::int64_t>()> m_currentKey;
    std::function<OtherDatabaseWork()> m_otherWork;

    BackgroundJob m_import;
    bool m_importArchives = false;
    std::shared_ptr<ImportWorkOutcome> m_importOutcome;

    BackgroundJob m_refresh;
    std::shared_ptr<TrafficSnapshot> m_snapshot;
    bool m_refreshAgain = false;
    bool m_automaticAgain = false;
    // Counts the archive run's swaps of base.mdb, so that a read of the old file that
    // ends after the swap is dropped.
    int m_fileGeneration = 0;
    int m_refreshFile = 0;

    // The database's change count as the main connection saw it at the latest refresh.
    QTimer m_changeCheck;
    // Where the window's store is; on a server, the watch that tells of other
    // desktops' commits (a database file tells of them by its data version).
    StoreLocation m_store;
    std::unique_ptr<ServerChangeWatch> m_serverChanges;
    std::optional<std::int64_t> m_seenVersion;
};

} // namespace virel
