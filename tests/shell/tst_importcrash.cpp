// An import is taken in exactly once whatever ends it: killed at any moment, or
// stopped by a full disk. Each case runs the real executable in an app folder of its
// own and judges only what it leaves on disk.
#include "CrashScenario.h"
#include "FileSizeLimit.h"
#include "shell/CommandLine.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace virel::test;

namespace {

// Enough lines that an import takes a good part of a second, so that kills spread
// over it land in each of its phases.
constexpr qint64 kHeadLines = 10'000;
constexpr qint64 kBodyLines = 60'000;
constexpr int kRandomKills = 24;
// What the syslog server may write between a kill and the next import.
constexpr qint64 kMostAppendedLines = 500;

} // namespace

class TestImportCrash : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_scenario = std::make_unique<CrashScenario>(CrashScenario::Options {
            .folder = m_dir.path(),
            .executable = QStringLiteral(VIREL_EXECUTABLE),
            .headLines = kHeadLines,
            .bodyLines = kBodyLines,
        });
        // The yardstick for the kills and for the full disk: a clean import.
        m_cleanRunMs = m_scenario->cleanImportMs(3);
        m_cleanGrowth
            = QFileInfo(m_scenario->databasePath()).size() - m_scenario->startDatabaseSize();
        m_scenario->restart();
        const FolderCheck clean = m_scenario->importAndCheck();
        QVERIFY2(clean.passed(), qPrintable(clean.describe()));
        qInfo("a clean import of %lld lines takes %d ms and grows base.mdb by %lld bytes",
            kBodyLines, m_cleanRunMs, m_cleanGrowth);
    }

    void killedAtACrashPoint_data() { addCrashPointRows(kMostAppendedLines); }

    void killedAtACrashPoint()
    {
        QFETCH(QByteArray, crashAt);
        QFETCH(Landing, landing);
        QFETCH(qint64, appendLines);
        const CrashScenario::Trial trial = m_scenario->killAndReimport(crashAt, 0, appendLines);
        QVERIFY2(trial.killed.isKilled(), qPrintable(trial.killed.describe()));
        // The files show the process died where the point says.
        QCOMPARE(landingName(trial.landing), landingName(landing));
        QCOMPARE(trial.summariesAfterKill, kSummariesEqual);
        QVERIFY2(trial.check.passed(), qPrintable(trial.check.describe()));
    }

    void killedAtARandomMoment_data()
    {
        addRandomKillRows(kRandomKills, m_cleanRunMs, kMostAppendedLines, 20061226);
    }

    void killedAtARandomMoment()
    {
        QFETCH(int, killAfterMs);
        QFETCH(qint64, appendLines);
        const CrashScenario::Trial trial
            = m_scenario->killAndReimport({}, killAfterMs, appendLines);
        // Whatever the kill left, a reader finds summaries equal to the records.
        QCOMPARE(trial.summariesAfterKill, kSummariesEqual);
        QVERIFY2(trial.check.passed(),
            qPrintable(QStringLiteral("killed %1: %2")
                           .arg(landingName(trial.landing), trial.check.describe())));
    }

#ifdef Q_OS_UNIX
    void fullDisk_data()
    {
        QTest::addColumn<double>("roomShare");
        QTest::newRow("no room beyond the old file") << 0.0;
        QTest::newRow("room for half the new records") << 0.5;
    }

    // The disk fills while the import writes base.mdb: nothing of it may stay, and
    // the file must be whole on its own, with no journal left to play back.
    void fullDisk()
    {
        QFETCH(double, roomShare);
        m_scenario->restart();
        const QString database = m_scenario->databasePath();
        const qint64 limit
            = m_scenario->startDatabaseSize() + qint64(roomShare * double(m_cleanGrowth)) + 1024;

        ImportLaunch nearlyFull;
        nearlyFull.fileSizeLimit = limit;
        const ImportExit full = m_scenario->app().run(nearlyFull);
        QVERIFY2(full.isNormal(virel::ExitFailed), qPrintable(full.describe()));
        QCOMPARE(full.out, QByteArray());
        // One line that names the cause.
        QVERIFY2(QString::fromUtf8(full.err).contains(fileSizeLimitNamed()), full.err.constData());
        QCOMPARE(full.err.count('\n'), 1);
        // Before anything opens the database again.
        QVERIFY(!hasHotJournal(database));
        const QString copy = m_dir.filePath(QStringLiteral("copy.mdb"));
        QFile::remove(copy);
        QVERIFY(QFile::copy(database, copy));
        QCOMPARE(integrityOf(copy), QStringLiteral("ok"));
        const KeyTally kept = tallyKeys(m_scenario->headKeys(), storedRecordKeys(copy));
        QVERIFY2(kept.isExact(), qPrintable(kept.describe()));
        QCOMPARE(m_scenario->app().savedResumeLine(), m_scenario->startResumeLine());

        // With room again the next import takes every line in once.
        const FolderCheck again = m_scenario->importAndCheck();
        QVERIFY2(again.passed(), qPrintable(again.describe()));
    }
#endif

private:
    QTemporaryDir m_dir;
    std::unique_ptr<CrashScenario> m_scenario;
    int m_cleanRunMs = 0;
    qint64 m_cleanGrowth = 0;
};

QTEST_GUILESS_MAIN(TestImportCrash)
#include "tst_importcrash.moc"
