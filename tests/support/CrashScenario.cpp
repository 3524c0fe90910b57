/*
 * Kills the application's import at chosen moments and judges whether a clean import afterwards
 * sets the store right. The constructor imports the head, captures that state and then appends the
 * body, so that restart() can bring back store, settings and log before a trial. killAndReimport()
 * is one trial: restart, kill, classify the landing, grow the log, import again and check. Work on
 * the store splits on onServer(): a local database is put back as file bytes, a server's through
 * queries.
 */
#include "CrashScenario.h"

#include "HarnessFailure.h"
#include "shell/CommandLine.h"
#include "store/Database.h"
#include "store/Statement.h"
#include "store/Transaction.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <algorithm>
#include <future>
#include <limits>
#include <random>
#include <utility>

namespace virel::test {
namespace {

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        harnessFailure(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    return file.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // The flush counts as part of the write, because QFile buffers and an error such as a full
    // disk may show only when the buffer goes out.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()
        || !file.flush())
        harnessFailure(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
}

} // namespace

QString landingName(Landing landing)
{
    switch (landing) {
    case Landing::Finished:
        return QStringLiteral("ended before the kill");
    case Landing::BeforeCommit:
        return QStringLiteral("before the commit");
    case Landing::BeforeCommitResumeMoved:
        return QStringLiteral("before the commit, vl.ini already moved on");
    case Landing::AfterCommit:
        return QStringLiteral("after the commit, vl.ini not yet moved on");
    case Landing::AfterCommitResumeMoved:
        return QStringLiteral("after the commit and vl.ini");
    }
    return {};
}

bool FolderCheck::passed() const
{
    // On a server, integrity and summaries hold fixed descriptive text instead of verdicts, so
    // they are left out of the judgement.
    const bool fileWhole
        = onServer || (integrity == QLatin1String("ok") && summaries == kSummariesEqual);
    return exit.isNormal(ExitDone) && tally.isExact() && fileWhole && resumeLineIsLast;
}

QString FolderCheck::describe() const
{
    // The six values go in through one arg() call, which substitutes them in a single pass, so a
    // percent sign inside a log line or a lock holder's name is not taken for a placeholder.
    return QStringLiteral("import: %1%2; records: %3; integrity: %4; day summaries: %5; resume "
                          "line: %6")
        .arg(exit.describe(), lockHolder.isEmpty() ? QString() : QStringLiteral(", ") + lockHolder,
            tally.describe(), integrity, summaries,
            resumeLineIsLast ? QStringLiteral("the log's last line")
                             : QStringLiteral("\"%1\", not the log's last line")
                                   .arg(QString::fromLatin1(resumeLine)));
}

CrashScenario::CrashScenario(const Options& options)
    : m_app(options.folder, options.executable)
    , m_serverAddress(options.serverAddress)
    , m_log(m_app.logPath(), options.seed)
{
    // Written before the first import below, so that the head already goes to the server.
    if (onServer())
        writeFile(m_app.folder().serverAddressFile(), m_serverAddress.toUtf8() + '\n');
    // The head goes in through an import of its own, so the start state is whatever
    // this build keeps after a clean import, with a resume line to look for.
    m_log.append(options.headLines);
    // landing() later compares against this mark: its key count tells committed from uncommitted,
    // its last line whether the settings moved on.
    m_head = m_log.mark();
    m_app.saveSettings({});
    QFile::remove(databasePath());
    const FolderCheck head = importAndCheck();
    if (!head.passed())
        harnessFailure(QStringLiteral("the import of the head failed: ") + head.describe());
    if (onServer()) {
        Database server = Database::connect(StoreLocation::server(m_serverAddress));
        // A server store has no file to copy back, so the head's highest id and the resume point
        // stand in for one; restart() deletes the records with a larger id.
        Statement last = server.prepare("SELECT max(id) FROM Statistic");
        m_headLastKey = last.step() ? last.int64At(0) : 0;
        last.reset();
        m_startPoint = readResumePoint(server);
    } else {
        m_startDatabase = readFile(databasePath());
    }
    m_startSettings = readFile(m_app.folder().settingsFile());
    m_log.append(options.bodyLines);
    // Taken after the body, so rewinding drops only the lines a trial appended and the body still
    // waits to be imported.
    m_start = m_log.mark();
}

std::span<const std::string> CrashScenario::headKeys() const
{
    return std::span(m_log.keys()).first(m_head.keyCount);
}

void CrashScenario::restart()
{
    if (onServer()) {
        Database server = Database::connect(StoreLocation::server(m_serverAddress));
        // Records and resume point go back in one transaction, so neither is restored without the
        // other.
        Transaction back(server);
        server.execute("DELETE FROM Statistic WHERE id > ?", { qint64(m_headLastKey) });
        storeResumePoint(server, *m_startPoint);
        back.commit();
    } else {
        // SQLite could apply a journal or write-ahead log left by a killed import to the restored
        // file, so these go before the old bytes are written.
        for (const char* journal : { "-journal", "-wal", "-shm" })
            QFile::remove(databasePath() + QLatin1String(journal));
        writeFile(databasePath(), m_startDatabase);
    }
    writeFile(m_app.folder().settingsFile(), m_startSettings);
    m_log.rewind(m_start);
}

Landing CrashScenario::landing(const ImportExit& killed) const
{
    if (!killed.isKilled())
        return Landing::Finished;
    // A transaction that had written pages leaves a hot journal until it commits, or
    // pages in the write-ahead log that no commit marks; one that committed leaves its
    // records in the database or in the log. A server shows only committed records.
    const bool committed = storedRecords() > qint64(m_head.keyCount);
    // The settings count as moved once the saved line differs from the head's last line. With 1000
    // head keys, 1000 stored records and an unchanged line give BeforeCommit, while 11000 records
    // and an unchanged line give AfterCommit.
    const bool moved = m_app.savedResumeLine() != m_head.lastLine;
    if (committed)
        return moved ? Landing::AfterCommitResumeMoved : Landing::AfterCommit;
    return moved ? Landing::BeforeCommitResumeMoved : Landing::BeforeCommit;
}

FolderCheck CrashScenario::importAndCheck() const
{
    FolderCheck check;
    check.exit = m_app.run();
    if (check.exit.isNormal(ExitFolderBusy))
        check.lockHolder = m_app.lockHolder();
    if (onServer()) {
        Database server = Database::connect(StoreLocation::server(m_serverAddress));
        check.onServer = true;
        check.tally = tallyKeys(m_log.keys(), storedRecordKeys(server));
        check.integrity = QStringLiteral("the server's own");
        check.summaries = QStringLiteral("none on a server");
    } else {
        // Both only read, each on a connection of its own: together they take half as long.
        auto integrity = std::async(std::launch::async, integrityOf, databasePath());
        // If this tally throws, the future's destructor still waits for the integrity check, so
        // its thread does not outlive the call.
        check.tally = tallyKeys(m_log.keys(), storedRecordKeys(databasePath()));
        check.integrity = integrity.get();
        check.summaries = summaryVerdictOf(databasePath());
    }
    check.resumeLine = m_app.savedResumeLine();
    check.resumeLineIsLast = check.resumeLine == m_log.lastLine();
    return check;
}

qint64 CrashScenario::storedRecords() const
{
    if (!onServer())
        return recordCountOfCopy(databasePath());
    Database server = Database::connect(StoreLocation::server(m_serverAddress));
    return storedRecordCount(server);
}

int CrashScenario::cleanImportMs(int runs)
{
    qint64 shortest = std::numeric_limits<qint64>::max();
    for (int run = 0; run < runs; ++run) {
        // The start state is restored before the clock starts, so the time covers only the import,
        // including the start of its process.
        restart();
        QElapsedTimer clock;
        clock.start();
        const ImportExit exit = m_app.run();
        shortest = std::min(shortest, clock.elapsed());
        if (!exit.isNormal(ExitDone))
            harnessFailure(QStringLiteral("a clean import failed: ") + exit.describe());
    }
    return int(shortest);
}

CrashScenario::Trial CrashScenario::killAndReimport(
    const QByteArray& crashAt, int killAfterMs, qint64 appendLines)
{
    restart();
    Trial trial;
    if (!crashAt.isEmpty()) {
        ImportLaunch dying;
        dying.crashAt = crashAt;
        trial.killed = m_app.run(dying);
    } else {
        const auto process = m_app.start();
        // waitForFinished() returns false when the time runs out with the process still running.
        // An import that ended sooner gets no kill.
        if (!process->waitForFinished(killAfterMs))
            process->kill();
        trial.killed = ImportApp::finish(*process);
    }
    // Landing and summaries have to be read before importAndCheck(), whose import changes the
    // store and settings they are judged by.
    trial.landing = landing(trial.killed);
    trial.summariesAfterKill
        = onServer() ? QStringLiteral("none on a server") : summaryVerdictOfCopy(databasePath());
    // The syslog server goes on writing while nobody imports.
    m_log.append(appendLines);
    trial.appendedLines = appendLines;
    trial.check = importAndCheck();
    return trial;
}

void addCrashPointRows(qint64 appendLines)
{
    QTest::addColumn<QByteArray>("crashAt");
    QTest::addColumn<Landing>("landing");
    QTest::addColumn<qint64>("appendLines");
    const std::pair<const char*, Landing> points[] = {
        { "import.before-commit", Landing::BeforeCommit },
        { "import.after-commit", Landing::AfterCommit },
        { "import.after-mirror", Landing::AfterCommitResumeMoved },
    };
    for (const auto& [point, landing] : points) {
        QTest::addRow("%s", point) << QByteArray(point) << landing << qint64(0);
        QTest::addRow("%s, log grows", point) << QByteArray(point) << landing << appendLines;
    }
}

void addRandomKillRows(int kills, int cleanRunMs, qint64 mostAppendedLines, unsigned seed)
{
    QTest::addColumn<int>("killAfterMs");
    QTest::addColumn<qint64>("appendLines");
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> moment(0, cleanRunMs);
    std::uniform_int_distribution<qint64> grown(1, mostAppendedLines);
    for (int kill = 1; kill <= kills; ++kill) {
        const int after = moment(random);
        // Odd kills append nothing and draw no number: kill 1 gets 0 lines, kill 2 between 1 and
        // mostAppendedLines, which must therefore be at least 1.
        const qint64 lines = kill % 2 == 0 ? grown(random) : 0;
        QTest::addRow("kill %d after %d ms, %lld lines appended", kill, after, lines)
            << after << lines;
    }
}

} // namespace virel::test
