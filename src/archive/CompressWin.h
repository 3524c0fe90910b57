#pragma once

#include "core/AppFolder.h"

#include <QFrame>

#include <functional>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace virel {

class ArchiveRun;
class Clock;
class Platform;

// The archive panel of the main window: the period's two date boxes, "Архивация",
// "Закрыть" and the Log list of every run since the application started. It only wires
// its widgets to ArchiveRun.
//
// What the main window gives it: setDatabaseHooks() to close its main connection and
// empty the grid before a run touches any file, and to reopen it and refresh the grid
// (RefTab) when the run has ended, whether base.mdb was replaced or not (on a server
// store, where nothing is let go, to refresh the grid after a run that archived); setRefusal()
// for a reason not to start now (the report window being open). What it tells the
// window: opened() and closed() as the filter panel is to be disabled and enabled
// again, runStarted() and runFinished() as the window's commands are to be disabled
// and enabled again. While a run goes on "Архивация" and "Закрыть" are disabled; the run
// works on a thread of its own, so the window keeps painting and answering meanwhile.
// setWriterLock() gives it what keeps other writers out for the length of a run.
class CompressWin : public QFrame {
    Q_OBJECT
public:
    CompressWin(
        AppFolder folder, Platform& platform, const Clock& clock, QWidget* parent = nullptr);
    ~CompressWin() override;

    void setDatabaseHooks(std::function<void()> release, std::function<void()> reopen);
    // Asked when "Архивация" is pressed: a text means the run must not start now, and
    // the user is shown it.
    void setRefusal(std::function<QString()> refusal);
    // Taken first when a run starts, given back when it has ended (ArchiveRun::Hooks'
    // holdWriting and releaseWriting); a text from `hold` refuses the run.
    void setWriterLock(std::function<QString()> hold, std::function<void()> release);

    // Centres the panel on `window` (its parent, or any window over which it lies) and
    // shows it above its sibling widgets.
    void openOver(const QWidget& window);
    bool isRunning() const;
    // The application is closing: a run still going stops at its next safe point
    // (base.mdb as it was, the run's files removed) or, past the last one, ends with the
    // new base.mdb in place; returns when it has, the writer lock given back. Nothing is
    // shown and the main connection is not reopened. Done by itself when the
    // application's event loop ends.
    void stopRun();

Q_SIGNALS:
    void opened();
    void closed();
    void runStarted();
    void runFinished(bool replaced);

private:
    void closePanel();
    void startArchiving();
    void addLogEntry(const QString& entry);
    void runEnded();

    AppFolder m_folder;
    Platform& m_platform;
    const Clock& m_clock;
    std::function<void()> m_release;
    std::function<void()> m_reopen;
    std::function<QString()> m_refusal;
    std::function<QString()> m_holdWriting;
    std::function<void()> m_releaseWriting;
    ArchiveRun* m_run = nullptr;

    QLineEdit* m_from;
    QLineEdit* m_to;
    QPushButton* m_archive;
    QPushButton* m_close;
    QListWidget* m_log;
};

} // namespace virel
