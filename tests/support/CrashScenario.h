#pragma once

#include "GeneratedLog.h"
#include "ImportApp.h"
#include "RecordKeys.h"
#include "StoredRecords.h"

#include "logimport/ResumePoint.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>

#include <cstdint>

namespace virel::test {

// What a killed import left behind, told from its files alone, before anything opens
// the database.
enum class Landing {
    // The import had ended by itself before the kill.
    Finished,
    // Its records were not committed, and vl.ini still holds the old resume line.
    BeforeCommit,
    // Not committed, yet vl.ini already names the new resume line: what lies between
    // is lost unless the next import sets it right.
    BeforeCommitResumeMoved,
    // Committed, vl.ini not rewritten yet: the next import must not take the lines again.
    AfterCommit,
    // Committed and vl.ini rewritten.
    AfterCommitResumeMoved,
};

QString landingName(Landing landing);

// How the app folder stands after a clean import: each connection line stored once,
// the database whole, line 1 of vl.ini the log's last line.
struct FolderCheck {
    ImportExit exit;
    KeyTally tally;
    QString integrity;
    QString summaries;
    QByteArray resumeLine;
    bool resumeLineIsLast = false;
    // For an import that found the folder in use: who held it.
    QString lockHolder;
    // The store is a server's: it keeps its own integrity and no day summaries.
    bool onServer = false;

    bool passed() const;
    QString describe() const;
};

// The application in a folder of its own, with a log whose first lines (the head)
// an earlier import has taken in and whose remaining lines (the body) wait for the
// next one. Each trial starts from exactly this state again, ends an import somehow,
// and then checks that a clean import sets everything right.
class CrashScenario {
public:
    struct Options {
        QString folder;
        QString executable;
        qint64 headLines = 1000;
        qint64 bodyLines = 10000;
        std::uint64_t seed = 1;
        // The server store the folder's database.ini names; base.mdb when empty.
        QString serverAddress = {};
    };
    // Prepares the start state with a clean import of the head; throws
    // std::runtime_error when that import fails.
    explicit CrashScenario(const Options& options);

    const ImportApp& app() const { return m_app; }
    GeneratedLog& log() { return m_log; }
    QString databasePath() const { return m_app.folder().databaseFile(); }
    // The keys that the start state has stored: those of the head's lines.
    std::span<const std::string> headKeys() const;
    const QByteArray& startResumeLine() const { return m_head.lastLine; }
    qint64 startDatabaseSize() const { return m_startDatabase.size(); }

    // Puts the folder back to the start state.
    void restart();

    // What a killed import left behind; call right after it died.
    Landing landing(const ImportExit& killed) const;

    // Runs a clean import and checks the folder after it.
    FolderCheck importAndCheck() const;

    // How long a clean import of the body takes from the start state: the shortest of
    // `runs` runs, so the first one's cold start does not count. The folder is left
    // as that import leaves it; throws std::runtime_error when one of them fails.
    int cleanImportMs(int runs);

    struct Trial {
        ImportExit killed;
        Landing landing = Landing::Finished;
        qint64 appendedLines = 0;
        // The day summaries as the killed import left them, before the next one.
        QString summariesAfterKill;
        FolderCheck check;
    };
    // From the start state: an import that dies at the crash point `crashAt` or, when
    // that is empty, is killed `killAfterMs` after it started; then `appendLines` new
    // lines in the log; then a clean import and the check.
    Trial killAndReimport(const QByteArray& crashAt, int killAfterMs, qint64 appendLines);

private:
    bool onServer() const { return !m_serverAddress.isEmpty(); }
    qint64 storedRecords() const;

    ImportApp m_app;
    QString m_serverAddress;
    // The server store's start state: the records up to this key, and the resume point.
    std::int64_t m_headLastKey = 0;
    std::optional<ResumePoint> m_startPoint;
    GeneratedLog m_log;
    GeneratedLog::Mark m_head;
    GeneratedLog::Mark m_start;
    QByteArray m_startDatabase;
    QByteArray m_startSettings;
};

// The rows of a table of trials, for a test's _data() function: a kill at each crash
// point around the commit, where it lands, and the lines the log grows by before the
// next import (none, then `appendLines`); columns crashAt, landing and appendLines.
void addCrashPointRows(qint64 appendLines);
// Kills at `kills` random moments up to `cleanRunMs`, every other one followed by up
// to `mostAppendedLines` new lines, drawn from `seed`; columns killAfterMs and
// appendLines.
void addRandomKillRows(int kills, int cleanRunMs, qint64 mostAppendedLines, unsigned seed);

} // namespace virel::test

Q_DECLARE_METATYPE(virel::test::Landing)
