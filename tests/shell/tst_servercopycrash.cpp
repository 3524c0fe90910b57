// Moving base.mdb onto a server loses nothing however the copy ends: the real
// executable's --copy-to-server is killed at a crash point or at a random moment of the
// copy of a few hundred thousand records, and the server then holds either all of
// base.mdb or nothing of it, never a part; a run after the kill copies everything.
// Skipped without a test server.
#include "shell/CommandLine.h"
#include "store/Database.h"
#include "store/RowAppender.h"
#include "store/Schema.h"
#include "store/Transaction.h"
#include "store/server/PgTransaction.h"
#include "store/server/ServerWriterLock.h"

#include "CommandEnvironment.h"
#include "ImportApp.h"
#include "ScratchServer.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <array>
#include <memory>
#include <random>

using namespace virel;

namespace {

constexpr qint64 kRecords = 300'000;
constexpr int kRowsPerStatement = 64;
constexpr int kRandomKills = 12;
constexpr int kRunTimeoutMs = 300'000;

// The counts a server holding all of base.mdb shows, and the copy prints.
struct StoreCounts {
    qint64 records = 0;
    qint64 keySum = 0;
    qint64 sent = 0;
    qint64 received = 0;
    qint64 pairs = 0;
    QByteArray resumeLine;

    bool operator==(const StoreCounts&) const = default;
    bool isEmpty() const { return *this == StoreCounts {}; }
    QString describe() const
    {
        return QStringLiteral("%1 records (keys summing to %2), origsent %3, termsent %4, %5 "
                              "pairs, resume line \"%6\"")
            .arg(records)
            .arg(keySum)
            .arg(sent)
            .arg(received)
            .arg(pairs)
            .arg(QString::fromLatin1(resumeLine));
    }
};

// Records of three months, their byte counts from a fixed random source, a few pairs and
// the resume point, as the store's appender writes them.
StoreCounts writeBase(const QString& path)
{
    Database base = openWorkingDatabase(path, {});
    StoreCounts counts;
    Transaction transaction(base);
    const std::array<std::string_view, 6> columns { "date", "conn", "connsrcip", "conndestip",
        "origsent", "termsent" };
    RowAppender appender(base, "Statistic", columns, kRowsPerStatement);
    std::mt19937_64 random(20061226);
    QVariantList values;
    for (qint64 record = 0; record < kRecords; ++record) {
        const qint64 sent = qint64(random() % 100'000);
        const qint64 received = qint64(random() % 1'000'000);
        const QDateTime when
            = QDateTime(QDate(2026, 10, 1), QTime(0, 0), Qt::UTC).addSecs(record * 25);
        values << when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) << QStringLiteral("close")
               << QStringLiteral("192.168.0.%1").arg(record % 200)
               << QStringLiteral("10.%1.%2.1").arg(record % 7).arg(record % 250) << sent
               << received;
        counts.sent += sent;
        counts.received += received;
        counts.keySum += record + 1;
        if (values.size() == kRowsPerStatement * qsizetype(columns.size())) {
            appender.append(values);
            values.clear();
        }
    }
    // The last records that do not fill a statement go one to a statement.
    RowAppender single(base, "Statistic", columns);
    for (qsizetype row = 0; row < values.size(); row += qsizetype(columns.size()))
        single.append(values.mid(row, qsizetype(columns.size())));
    counts.records = kRecords;
    for (int pair = 0; pair < 40; ++pair)
        base.execute("INSERT INTO IPandDomain (RealIP, DomainName) VALUES (?, ?)",
            { QStringLiteral("192.168.0.%1").arg(pair), QStringLiteral("pc-%1").arg(pair) });
    counts.pairs = 40;
    counts.resumeLine = "Dec 24 06:59:59 10.0.0.1 CONN: last line\r\n";
    base.execute("INSERT INTO ResumePoint (id, resumeLine, previousLine, lineOffset, logSize, "
                 "logInode) VALUES (1, ?, '', 0, 0, 0)",
        { counts.resumeLine });
    transaction.commit();
    return counts;
}

// What the server store holds, read once every writer of it has ended: a killed copy's
// transaction lives on in the server until the server sees its client gone.
StoreCounts serverCounts(PgConnection& server)
{
    PgTransaction reading(server);
    takeServerWriterLock(server);
    StoreCounts counts;
    if (!server.run("SELECT to_regclass('statistic') IS NOT NULL").isTrueAt(0, 0))
        return counts;
    const PgResult records = server.run("SELECT count(*), coalesce(sum(id), 0)::text, "
                                        "coalesce(sum(origsent), 0)::text, "
                                        "coalesce(sum(termsent), 0)::text FROM Statistic");
    counts.records = records.int64At(0, 0);
    counts.keySum = records.textAt(0, 1).toLongLong();
    counts.sent = records.textAt(0, 2).toLongLong();
    counts.received = records.textAt(0, 3).toLongLong();
    counts.pairs = server.run("SELECT count(*) FROM IPandDomain").int64At(0, 0);
    const PgResult point = server.run("SELECT resumeLine FROM ResumePoint");
    if (point.rowCount() > 0)
        counts.resumeLine = point.bytesAt(0, 0);
    return counts;
}

// How a run ended, as the import's crash tests see it.
using CopyExit = test::ImportExit;

// The copy as an administrator starts it, with no display; dies at `crashAt` when
// given, or is killed `killAfterMs` after it started when that is not negative.
CopyExit runCopy(const QString& folder, const QByteArray& crashAt = {}, int killAfterMs = -1)
{
    QProcess process;
    process.setProcessEnvironment(test::commandEnvironment(crashAt));
    process.start(QStringLiteral(VIREL_EXECUTABLE),
        { QStringLiteral("--folder"), folder, QStringLiteral("--copy-to-server") });
    process.waitForStarted(kRunTimeoutMs);
    if (killAfterMs >= 0 && !process.waitForFinished(killAfterMs))
        process.kill();
    if (process.state() != QProcess::NotRunning && !process.waitForFinished(kRunTimeoutMs)) {
        process.kill();
        process.waitForFinished();
    }
    CopyExit exit;
    exit.status = process.exitStatus();
    exit.code = process.exitCode();
    exit.out = process.readAllStandardOutput();
    exit.err = process.readAllStandardError();
    return exit;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestServerCopyCrash : public QObject {
    Q_OBJECT

private:
    // A server store of its own for one trial, named in the folder's database.ini.
    std::unique_ptr<test::ScratchServer> freshServer()
    {
        auto scratch = std::make_unique<test::ScratchServer>();
        QFile address(m_dir.filePath(QStringLiteral("database.ini")));
        if (!address.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write database.ini");
        address.write(scratch->address().toUtf8());
        return scratch;
    }

    QString basePath() const { return m_dir.filePath(QStringLiteral("base.mdb")); }

    // After a copy that died somehow: all or nothing on the server, base.mdb as it was,
    // and a run after it leaves the server holding everything.
    void judge(PgConnection& server, const CopyExit& died)
    {
        const StoreCounts afterKill = serverCounts(server);
        QVERIFY2(afterKill.isEmpty() || afterKill == m_base,
            qPrintable(QStringLiteral("the kill (%1) left a part on the server: %2")
                           .arg(died.describe(), afterKill.describe())));
        QVERIFY(readAll(basePath()) == m_baseBytes);
        qInfo("%s, the server holding %s", died.isKilled() ? "killed" : "ended by itself",
            afterKill.isEmpty() ? "nothing" : "everything");

        const CopyExit again = runCopy(m_dir.path());
        if (afterKill.isEmpty()) {
            QVERIFY2(again.isNormal(ExitDone), qPrintable(again.describe()));
            QVERIFY2(again.out.contains(
                         "Перенесено на сервер записей " + QByteArray::number(kRecords) + '\n'),
                again.out.constData());
        } else {
            // Everything arrived: the next run finds the server holding traffic.
            QVERIFY2(again.isNormal(ExitFailed), qPrintable(again.describe()));
        }
        const StoreCounts afterRerun = serverCounts(server);
        QVERIFY2(afterRerun == m_base, qPrintable(afterRerun.describe()));
        QVERIFY(readAll(basePath()) == m_baseBytes);
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("VIREL_TEST_POSTGRES"))
            QSKIP("no test server (VIREL_TEST_POSTGRES)");
        QVERIFY(m_dir.isValid());
        m_base = writeBase(basePath());
        m_baseBytes = readAll(basePath());
        // The yardstick for the kills: the shortest of two clean copies.
        for (int run = 0; run < 2; ++run) {
            const std::unique_ptr<test::ScratchServer> scratch = freshServer();
            QElapsedTimer clock;
            clock.start();
            const CopyExit clean = runCopy(m_dir.path());
            const int ms = int(clock.elapsed());
            m_cleanRunMs = run == 0 ? ms : qMin(m_cleanRunMs, ms);
            QVERIFY2(clean.isNormal(ExitDone), qPrintable(clean.describe()));
            QCOMPARE(serverCounts(scratch->connection()), m_base);
            QCOMPARE(clean.out,
                QStringLiteral("Перенесено на сервер записей %1\nПеренесено пар адрес-имя 40\n"
                               "Сумма origsent %2, сумма termsent %3\n"
                               "Точка продолжения импорта перенесена\n")
                    .arg(kRecords)
                    .arg(m_base.sent)
                    .arg(m_base.received)
                    .toUtf8());
        }
        QVERIFY(readAll(basePath()) == m_baseBytes);
        qInfo("a clean copy of %lld records takes %d ms", kRecords, m_cleanRunMs);
    }

    // On a terminal the copy keeps a line of its progress on standard error, taken away
    // before the counts; the pipes of the runs above get none of it.
    void showsProgressOnATerminal()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("script")).isEmpty())
            QSKIP("script (util-linux) is needed to give the program a terminal");
        const std::unique_ptr<test::ScratchServer> scratch = freshServer();
        QProcess process;
        process.setProcessEnvironment(test::commandEnvironment());
        // script runs the command on a terminal of its own and copies what it shows.
        process.start(QStringLiteral("script"),
            { QStringLiteral("-qec"),
                QStringLiteral("%1 --folder %2 --copy-to-server")
                    .arg(QStringLiteral(VIREL_EXECUTABLE), m_dir.path()),
                QStringLiteral("/dev/null") });
        QVERIFY(process.waitForFinished(kRunTimeoutMs));
        QCOMPARE(process.exitCode(), int(ExitDone));
        const QString shown = QString::fromUtf8(process.readAllStandardOutput());
        QVERIFY2(shown.contains(QStringLiteral("\rперенесено записей: 100 000 из 300 000")),
            qPrintable(shown));
        QVERIFY2(shown.contains(QStringLiteral("\r\x1b[KПеренесено на сервер записей 300000\r\n")),
            qPrintable(shown));
        QCOMPARE(serverCounts(scratch->connection()), m_base);
    }

    void killedAtACrashPoint_data()
    {
        QTest::addColumn<QByteArray>("crashAt");
        QTest::addColumn<bool>("everything");
        QTest::newRow("counted, not committed") << QByteArray("copy.before-commit") << false;
        QTest::newRow("committed, counts not printed") << QByteArray("copy.after-commit") << true;
    }

    void killedAtACrashPoint()
    {
        QFETCH(QByteArray, crashAt);
        QFETCH(bool, everything);
        const std::unique_ptr<test::ScratchServer> scratch = freshServer();
        const CopyExit died = runCopy(m_dir.path(), crashAt);
        QVERIFY2(died.isKilled(), qPrintable(died.describe()));
        QCOMPARE(died.out, QByteArray());
        const StoreCounts left = serverCounts(scratch->connection());
        QVERIFY2(everything ? left == m_base : left.isEmpty(), qPrintable(left.describe()));
        judge(scratch->connection(), died);
    }

    void killedAtARandomMoment_data()
    {
        QTest::addColumn<int>("killAfterMs");
        // Half over the whole run, half over its last fifth and a little beyond, where
        // the counting again and the commit lie.
        std::mt19937 random(20061224);
        std::uniform_int_distribution<int> anyMoment(0, m_cleanRunMs);
        std::uniform_int_distribution<int> nearTheEnd(m_cleanRunMs * 4 / 5, m_cleanRunMs * 11 / 10);
        for (int kill = 1; kill <= kRandomKills; ++kill) {
            const int after = kill % 2 == 0 ? nearTheEnd(random) : anyMoment(random);
            QTest::addRow("kill %d after %d ms", kill, after) << after;
        }
    }

    void killedAtARandomMoment()
    {
        QFETCH(int, killAfterMs);
        const std::unique_ptr<test::ScratchServer> scratch = freshServer();
        const CopyExit died = runCopy(m_dir.path(), {}, killAfterMs);
        judge(scratch->connection(), died);
    }

private:
    QTemporaryDir m_dir;
    StoreCounts m_base;
    QByteArray m_baseBytes;
    int m_cleanRunMs = 0;
};

QTEST_GUILESS_MAIN(TestServerCopyCrash)
#include "tst_servercopycrash.moc"
