#pragma once

#include "archive/ArchiveDay.h"
#include "core/AppFolder.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace virel {

class Clock;

struct ArchiveOutcome {
    // base.mdb now holds the archived database, and backupFile the one it replaced.
    bool replaced = false;
    QString backupFile;
    // What failed, in words for the user, when base.mdb was left as it was.
    QString failure;
};

// "Архивация": summarises a period of base.mdb into day summary records in a new
// database and puts that in place of base.mdb, keeping the old one as a dated backup.
//
// The new database is built in a file of its own beside base.mdb, in one transaction,
// and checked against the backup (ArchiveCheck); only then does one rename put it in
// place. Until that rename base.mdb is never written, so a failure, or the process
// being killed, leaves it exactly as it was; every failure removes the files the run
// made and is reported, and each run first removes what a killed one left behind.
//
// The run yields to the event loop between its steps (each day, each address-name
// pair), so a window stays responsive; whoever starts it decides what the user may do
// meanwhile. It needs no widgets: the window, the command line and the tests run it.
//
// Contract with whoever holds base.mdb open (the main window's main connection):
// releaseDatabase() is called once, at the start, before any file is touched; from then
// on until finished() that holder must not open base.mdb. After finished() base.mdb is
// the archived database (outcome().replaced) or the untouched old one, and may be
// opened again.
class ArchiveRun : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        // Every entry for the Log list, in order.
        std::function<void(const QString&)> log;
        // Close every connection to base.mdb this process holds (and a grid reading it).
        std::function<void()> releaseDatabase;
        // After each day of the period is summarised: the days done and the period's.
        std::function<void(int done, int dayCount)> dayDone;
    };

    ArchiveRun(const AppFolder& folder, const Clock& clock, ArchivePeriod period, Hooks hooks,
        QObject* parent = nullptr);
    // A run still going is abandoned: its files are removed, base.mdb stays as it was.
    ~ArchiveRun() override;

    // Returns at once; the steps follow from the event loop.
    void start();
    bool isRunning() const { return m_running; }
    const ArchiveOutcome& outcome() const { return m_outcome; }

Q_SIGNALS:
    // From the event loop once the run has ended, never from inside one of its steps.
    void finished();

private:
    enum class Stage;
    struct Work;

    void step();
    void runStage();
    void scheduleStep();
    void log(const QString& entry);
    void fail(const QString& reason);
    void finish();
    void removeOwnFiles();
    void removeDeadRunFiles();

    void makeBackup();
    void openNewDatabase();
    void prepareStatements();
    void transferDay();
    void transferPair();
    void copyResumePoint();
    void commitNewDatabase();

    AppFolder m_folder;
    const Clock& m_clock;
    ArchivePeriod m_period;
    Hooks m_hooks;
    Stage m_stage;
    // What the current stage does, for the failure message.
    QString m_doing;
    std::unique_ptr<Work> m_work;
    ArchiveOutcome m_outcome;
    // The backup of this run exists, so a failure takes it away again.
    bool m_backupMade = false;
    // This run wrote the run record, so it takes it away again.
    bool m_recordMade = false;
    bool m_running = false;
};

// Starts a run and waits in an event loop of its own until it has finished: for
// callers without a window (the command line, benchmarks, tests).
ArchiveOutcome runArchive(
    const AppFolder& folder, const Clock& clock, ArchivePeriod period, ArchiveRun::Hooks hooks);

} // namespace virel
