// An import into a server store is taken in exactly once whatever ends it: the real
// executable imports into the server its folder's database.ini names, is killed inside
// a batch's COPY, at the crash points around the commit and at random moments, and a
// clean run after it must leave each connection line stored once, with vl.ini
// mirroring the server's resume point. Skipped without a test server.
#include "CrashScenario.h"
#include "ScratchServer.h"
#include "shell/CommandLine.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace virel::test;

namespace {

constexpr qint64 kHeadLines = 10'000;
constexpr qint64 kBodyLines = 60'000;
constexpr int kRandomKills = 16;
constexpr qint64 kMostAppendedLines = 500;

} // namespace

class TestServerImportCrash : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (!m_server.isOpen())
            QSKIP("no test server: VIREL_TEST_POSTGRES is not set");
        QVERIFY(m_dir.isValid());
        m_scenario = std::make_unique<CrashScenario>(CrashScenario::Options {
            .folder = m_dir.path(),
            .executable = QStringLiteral(VIREL_EXECUTABLE),
            .headLines = kHeadLines,
            .bodyLines = kBodyLines,
            .serverAddress = m_server.address(),
        });
        m_cleanRunMs = m_scenario->cleanImportMs(3);
        m_scenario->restart();
        const FolderCheck clean = m_scenario->importAndCheck();
        QVERIFY2(clean.passed(), qPrintable(clean.describe()));
        qInfo("a clean import of %lld lines into the server takes %d ms", kBodyLines, m_cleanRunMs);
    }

    void killedAtACrashPoint_data()
    {
        addCrashPointRows(kMostAppendedLines);
        // Inside the COPY of a batch after the first: rows sent, the copy not ended.
        QTest::newRow("import.inside-copy")
            << QByteArray("import.inside-copy") << Landing::BeforeCommit << qint64(0);
        QTest::newRow("import.inside-copy, log grows")
            << QByteArray("import.inside-copy") << Landing::BeforeCommit << kMostAppendedLines;
    }

    void killedAtACrashPoint()
    {
        QFETCH(QByteArray, crashAt);
        QFETCH(Landing, landing);
        QFETCH(qint64, appendLines);
        const CrashScenario::Trial trial = m_scenario->killAndReimport(crashAt, 0, appendLines);
        QVERIFY2(trial.killed.isKilled(), qPrintable(trial.killed.describe()));
        QCOMPARE(landingName(trial.landing), landingName(landing));
        QVERIFY2(trial.check.passed(), qPrintable(trial.check.describe()));
    }

    void killedAtARandomMoment_data()
    {
        addRandomKillRows(kRandomKills, m_cleanRunMs, kMostAppendedLines, 20061227);
    }

    void killedAtARandomMoment()
    {
        QFETCH(int, killAfterMs);
        QFETCH(qint64, appendLines);
        const CrashScenario::Trial trial
            = m_scenario->killAndReimport({}, killAfterMs, appendLines);
        QVERIFY2(trial.check.passed(),
            qPrintable(QStringLiteral("killed %1: %2")
                           .arg(landingName(trial.landing), trial.check.describe())));
    }

private:
    ScratchServer m_server;
    QTemporaryDir m_dir;
    std::unique_ptr<CrashScenario> m_scenario;
    int m_cleanRunMs = 0;
};

QTEST_GUILESS_MAIN(TestServerImportCrash)
#include "tst_serverimportcrash.moc"
