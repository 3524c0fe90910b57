#include "CrashScenario.h"

#include "HarnessFailure.h"
#include "shell/CommandLine.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <future>
#include <limits>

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
    return exit.isNormal(ExitDone) && tally.isExact() && integrity == QLatin1String("ok")
        && resumeLineIsLast;
}

QString FolderCheck::describe() const
{
    return QStringLiteral("import: %1%2; records: %3; integrity: %4; resume line: %5")
        .arg(exit.describe(), lockHolder.isEmpty() ? QString() : QStringLiteral(", ") + lockHolder,
            tally.describe(), integrity,
            resumeLineIsLast ? QStringLiteral("the log's last line")
                             : QStringLiteral("\"%1\", not the log's last line")
                                   .arg(QString::fromLatin1(resumeLine)));
}

CrashScenario::CrashScenario(const Options& options)
    : m_app(options.folder, options.executable)
    , m_log(m_app.logPath(), options.seed)
{
    // The head goes in through an import of its own, so the start state is whatever
    // this build keeps after a clean import, with a resume line to look for.
    m_log.append(options.headLines);
    m_head = m_log.mark();
    m_app.saveSettings({});
    QFile::remove(databasePath());
    const FolderCheck head = importAndCheck();
    if (!head.passed())
        harnessFailure(QStringLiteral("the import of the head failed: ") + head.describe());
    m_startDatabase = readFile(databasePath());
    m_startSettings = readFile(m_app.folder().settingsFile());
    m_log.append(options.bodyLines);
    m_start = m_log.mark();
}

std::span<const std::string> CrashScenario::headKeys() const
{
    return std::span(m_log.keys()).first(m_head.keyCount);
}

void CrashScenario::restart()
{
    for (const char* journal : { "-journal", "-wal", "-shm" })
        QFile::remove(databasePath() + QLatin1String(journal));
    writeFile(databasePath(), m_startDatabase);
    writeFile(m_app.folder().settingsFile(), m_startSettings);
    m_log.rewind(m_start);
}

Landing CrashScenario::landing(const ImportExit& killed) const
{
    if (!killed.isKilled())
        return Landing::Finished;
    // A transaction that had written pages leaves a hot journal until it commits, or
    // pages in the write-ahead log that no commit marks; one that committed leaves its
    // records in the database or in the log.
    const bool committed = recordCountOfCopy(databasePath()) > qint64(m_head.keyCount);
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
    // Both only read, each on a connection of its own: together they take half as long.
    auto integrity = std::async(std::launch::async, integrityOf, databasePath());
    check.tally = tallyKeys(m_log.keys(), storedRecordKeys(databasePath()));
    check.integrity = integrity.get();
    check.resumeLine = m_app.savedResumeLine();
    check.resumeLineIsLast = check.resumeLine == m_log.lastLine();
    return check;
}

int CrashScenario::cleanImportMs(int runs)
{
    qint64 shortest = std::numeric_limits<qint64>::max();
    for (int run = 0; run < runs; ++run) {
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
        if (!process->waitForFinished(killAfterMs))
            process->kill();
        trial.killed = ImportApp::finish(*process);
    }
    trial.landing = landing(trial.killed);
    // The syslog server goes on writing while nobody imports.
    m_log.append(appendLines);
    trial.appendedLines = appendLines;
    trial.check = importAndCheck();
    return trial;
}

} // namespace virel::test
