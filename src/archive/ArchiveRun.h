#pragma once

#include "archive/ArchiveDay.h"
#include "archive/ArchiveWork.h"
#include "core/AppFolder.h"
#include "core/BackgroundJob.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace virel {

class Clock;

// "Архивация": summarises a period of base.mdb into day summary records in a new
// database and puts that in place of base.mdb, keeping the old one as a dated backup;
// on a server store the same in one server transaction, keeping the old records in a
// dated backup schema (ArchiveWork does the steps).
//
// Under a window the steps run as a BackgroundJob, on a thread of their own with
// connections of their own, so the window keeps painting and answering; whoever starts
// the run decides what the user may do meanwhile. Every Log entry reaches the thread
// that started the run through its event loop, each one, in order, and then one
// finished(). It needs no widgets: the window, the command line and the tests run it.
//
// Contract with whoever holds base.mdb open (the main window's main connection):
// releaseDatabase() is called once, on the thread that starts the run, before any file
// is touched; from then on until finished() that holder must not open base.mdb. After
// finished() base.mdb is the archived database (outcome().replaced) or the untouched
// old one, and may be opened again (when outcome().released).
class ArchiveRun : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        // Every entry for the Log list, in order, on the thread that started the run.
        std::function<void(const ArchiveEntry&)> log;
        // Close every connection to base.mdb this process holds (and a grid reading it);
        // not called on a server store, whose connections stay open.
        std::function<void()> releaseDatabase;
        // Keeps every other writer of base.mdb out for the whole run (the folder's
        // writer lock): asked first, before anything is logged or released. A text says
        // why it cannot be had; the run then ends at once, refused with that text,
        // having touched nothing.
        std::function<QString()> holdWriting;
        // Gives it back once the steps have returned, whatever their end, before
        // finished(); never called when holdWriting refused.
        std::function<void()> releaseWriting;
        // The steps' counts as texts ending in "N из M" (the days summarised so far of
        // the period's), for a terminal's progress line; used by runArchive() only,
        // whose steps run on the caller's thread.
        std::function<void(const QString&)> progress;
    };

    ArchiveRun(const AppFolder& folder, const Clock& clock, ArchivePeriod period, Hooks hooks,
        QObject* parent = nullptr);
    // A run still going is stopped at its next safe point and waited for: its files are
    // removed and base.mdb stays as it was, or, past the last safe point, the new one is
    // in place. No hook is called any more.
    ~ArchiveRun() override;

    // Returns once base.mdb has been let go and the steps have started on their thread.
    void start();
    bool isRunning() const { return m_running; }
    // Asks the steps to stop at their next safe point and waits until they have
    // returned; finished() still follows from the event loop.
    void stop();
    const ArchiveOutcome& outcome() const { return m_outcome; }
    // holdWriting agreed and releaseWriting has not been called yet.
    bool holdsWriting() const { return m_holdsWriting; }

Q_SIGNALS:
    // From the event loop once the run has ended, after its last Log entry.
    void finished();

private:
    void logFromAnyThread(const ArchiveEntry& entry);
    void finish();

    AppFolder m_folder;
    const Clock& m_clock;
    ArchivePeriod m_period;
    Hooks m_hooks;
    std::unique_ptr<ArchiveWork> m_work;
    ArchiveOutcome m_outcome;
    bool m_running = false;
    bool m_holdsWriting = false;
    // Last, so it is the first to go: its end waits for the steps, which use the rest.
    BackgroundJob m_job;
};

// The same steps on the caller's own thread, to their end: for callers without a
// window (the command line, benchmarks, tests). The hooks are called as by a run.
ArchiveOutcome runArchive(
    const AppFolder& folder, const Clock& clock, ArchivePeriod period, ArchiveRun::Hooks hooks);

} // namespace virel
