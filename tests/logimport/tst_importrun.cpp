#include "core/StoreError.h"
#include "logimport/ImportRun.h"
#include "store/Database.h"
#include "store/ResultSet.h"
#include "store/Schema.h"
#include "store/Statement.h"

#include "LogLines.h"
#include "TestFolder.h"

#include <QtTest>

#include <optional>

using namespace virel;
using test::connectionLine;
using test::logText;
using test::otherLine;

namespace {

// A connection line from 10.0.0.<n>; its source tells which line a record came from.
QByteArray line(int n)
{
    return connectionLine("10.0.0." + QByteArray::number(n));
}
QString source(int n)
{
    return QStringLiteral("10.0.0.%1").arg(n);
}

const QByteArray kFailingSource = QByteArrayLiteral("10.6.6.6");

// A working database, a log beside it, and a record of every resume line saved.
struct Fixture {
    test::TestFolder folder;
    Database db = openWorkingDatabase(
        folder.file(QStringLiteral("base.mdb")), folder.file(QStringLiteral("empty.mdb")));
    QString logPath = folder.file(QStringLiteral("fw.log"));
    QByteArrayList saved;

    void writeLog(const QByteArray& bytes) const { folder.write(QStringLiteral("fw.log"), bytes); }

    ImportResult run(const QByteArray& resumeLine, const ImportProgress& progress = {})
    {
        return importLog(
            db, logPath, resumeLine, [this](const QByteArray& line) { saved << line; }, progress);
    }

    void addPair(const QString& address, const QString& name)
    {
        db.execute("insert into IPandDomain (RealIP, DomainName) values (?, ?)", { address, name });
    }

    // Inserting a record from kFailingSource fails, as a full disk would part-way.
    void failOnMarkedLine()
    {
        db.runScript(
            "CREATE TRIGGER fail BEFORE INSERT ON Statistic WHEN NEW.connsrcip = '10.6.6.6' "
            "BEGIN SELECT RAISE(ABORT, 'injected failure'); END;");
    }

    QStringList column(const char* name)
    {
        QStringList values;
        const ResultSet rows
            = ResultSet::query(db, std::string("select ") + name + " from Statistic order by id");
        for (const QVariantList& row : rows.rows())
            values << row[0].toString();
        return values;
    }
    QStringList sources() { return column("connsrcip"); }
};

} // namespace

class TestImportRun : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void takesLinesAfterTheResumeLine_data()
    {
        QTest::addColumn<QByteArray>("log");
        QTest::addColumn<QByteArray>("resumeLine");
        QTest::addColumn<int>("counted");
        QTest::addColumn<QStringList>("sources");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QByteArray>("lastLine");
        // Bytes at the end that the import leaves for the next one.
        QTest::addColumn<int>("unfinished");

        const QByteArray resume = line(9);
        QTest::newRow("resume line found")
            << logText({ line(1), resume, line(2), otherLine(), line(3) }) << resume << 3
            << QStringList { source(2), source(3) } << true << line(3) << 0;
        QTest::newRow("resume line not found: every line taken")
            << logText({ line(1), otherLine(), line(2) }) << QByteArray("a line of a rotated log")
            << 3 << QStringList { source(1), source(2) } << false << line(2) << 0;
        QTest::newRow("empty resume line: every line taken")
            << logText({ line(1), line(2) }) << QByteArray() << 2
            << QStringList { source(1), source(2) } << false << line(2) << 0;
        QTest::newRow("empty file")
            << QByteArray() << resume << 0 << QStringList() << false << QByteArray() << 0;
        QTest::newRow("only the resume line")
            << logText({ resume }) << resume << 0 << QStringList() << true << resume << 0;
        QTest::newRow("only the resume line, without a line end")
            << resume << resume << 0 << QStringList() << true << resume << 0;
        QTest::newRow("resume line repeated later is skipped")
            << logText({ line(1), resume, line(2), resume, line(3), resume }) << resume << 2
            << QStringList { source(2), source(3) } << true << resume << 0;
        QTest::newRow("three lines after the resume line, one a connection line")
            << logText({ resume, otherLine(),
                   "192.168.0.1 Foo 26 12:34:56 2006 FW kernel: CONN: conn=open connsrcip=10.0.0.7",
                   line(1) })
            << resume << 3 << QStringList { source(1) } << true << line(1) << 0;

        const QByteArray plain = otherLine(9);
        QTest::newRow("resume line matches whole, letter case counting")
            << logText({ plain + " and more", plain.chopped(1), plain.toLower(), line(1), plain,
                   line(2) })
            << plain << 1 << QStringList { source(2) } << true << line(2) << 0;
        QTest::newRow("LF, CR LF and lone CR mixed")
            << QByteArray(resume + "\r" + line(1) + "\n" + line(2) + "\r\n\r\n" + line(3) + "\r")
            << resume << 4 << QStringList { source(1), source(2), source(3) } << true << line(3)
            << 0;
        QTest::newRow("last line without its end is left for the next import")
            << logText({ resume, line(1) }) + line(2) << resume << 1 << QStringList { source(1) }
            << true << line(1) << int(line(2).size());
        QTest::newRow("blank lines never become the resume line")
            << logText({ resume, line(1) }, "\r\r\n") << resume << 3 << QStringList { source(1) }
            << true << line(1) << 0;
    }

    void takesLinesAfterTheResumeLine()
    {
        QFETCH(QByteArray, log);
        QFETCH(QByteArray, resumeLine);
        QFETCH(int, counted);
        QFETCH(QStringList, sources);
        QFETCH(bool, found);
        QFETCH(QByteArray, lastLine);
        QFETCH(int, unfinished);

        Fixture f;
        f.writeLog(log);
        const ImportResult result = f.run(resumeLine);

        QCOMPARE(result.linesCounted, counted);
        QCOMPARE(result.recordsAppended, sources.size());
        QCOMPARE(f.sources(), sources);
        QCOMPARE(result.resumeLineFound, found);
        QCOMPARE(result.lastLine, lastLine);
        QCOMPARE(f.saved, QByteArrayList { lastLine });
        QCOMPARE(result.unfinishedBytes, unfinished);
        QCOMPARE(result.bytesRead, log.size() - unfinished);
    }

    void storedRecordHoldsTheLineValues()
    {
        Fixture f;
        f.writeLog(
            logText({ line(9), connectionLine("192.168.0.15", "64.233.161.99", 5000000000) }));
        f.run(line(9));

        const ResultSet rows = ResultSet::query(f.db, "select * from Statistic");
        QCOMPARE(rows.rowCount(), 1);
        const QVariantList expected { QStringLiteral("2006-06-26 12:34:56"), QStringLiteral("open"),
            QStringLiteral("TCP"), QStringLiteral("lan"), QStringLiteral("192.168.0.15"),
            qint64(3345), QStringLiteral("wan"), QStringLiteral("64.233.161.99"), qint64(80),
            qint64(5000000000), qint64(0), QStringLiteral("LAN_to_WAN") };
        for (int column = 1; column < 13; ++column) {
            const QVariant value = rows.value(0, column);
            QCOMPARE(value.toString(), expected[column - 1].toString());
        }
        const ResultSet types = ResultSet::query(
            f.db, "select typeof(date), typeof(connsrcport), typeof(origsent) from Statistic");
        QCOMPARE(types.value(0, 0).toString(), QStringLiteral("text"));
        QCOMPARE(types.value(0, 1).toString(), QStringLiteral("integer"));
        QCOMPARE(types.value(0, 2).toString(), QStringLiteral("integer"));
    }

    // Older firewalls log their own texts in the Windows Cyrillic code page.
    void legacyTextIsStoredAsText()
    {
        const QByteArray ruleCp1251 = QByteArrayLiteral("\xcf\xf0\xe0\xe2\xe8\xeb\xee"); // Правило
        const QByteArray resume = otherLine(9) + " \xc3\xf0\xe0\xed\xe8\xf6\xe0"; // Граница
        Fixture f;
        f.writeLog(logText({ resume, connectionLine("10.0.0.1", "10.0.0.2", 0, ruleCp1251),
            connectionLine("10.0.0.1", "10.0.0.2", 0, QStringLiteral("Правило").toUtf8()) }));
        const ImportResult result = f.run(resume);

        QVERIFY(result.resumeLineFound);
        QCOMPARE(f.column("rule"),
            (QStringList { QStringLiteral("Правило"), QStringLiteral("Правило") }));
        QCOMPARE(f.column("typeof(rule)"),
            (QStringList { QStringLiteral("text"), QStringLiteral("text") }));
        // Characters, not the code page's bytes taken one by one.
        QCOMPARE(
            f.column("length(rule)"), (QStringList { QStringLiteral("7"), QStringLiteral("7") }));
    }

    void namesReplaceAddresses_data()
    {
        // Pairs as "address|name", inserted in this order.
        QTest::addColumn<QStringList>("pairs");
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QByteArray>("destination");
        QTest::addColumn<QString>("storedSource");
        QTest::addColumn<QString>("storedDestination");

        const QByteArray src = "192.168.0.15";
        const QByteArray dst = "64.233.161.99";
        QTest::newRow("no pairs: stored as logged")
            << QStringList() << src << dst << QString(src) << QString(dst);
        QTest::newRow("source named") << QStringList { "192.168.0.15|buh", "10.1.1.1|other" } << src
                                      << dst << "buh" << QString(dst);
        QTest::newRow("destination named")
            << QStringList { "64.233.161.99|google" } << src << dst << QString(src) << "google";
        QTest::newRow("source and destination named")
            << QStringList { "64.233.161.99|google", "192.168.0.15|buh" } << src << dst << "buh"
            << "google";
        QTest::newRow("two pairs for one address: the name sorting first wins")
            << QStringList { "192.168.0.15|zeta", "192.168.0.15|alpha" } << src << dst << "alpha"
            << QString(dst);
        QTest::newRow("name order ignores letter case")
            << QStringList { "192.168.0.15|Beta", "192.168.0.15|alpha" } << src << dst << "alpha"
            << QString(dst);
        QTest::newRow("same source and destination get the same name")
            << QStringList { "10.0.0.5|printer" } << QByteArray("10.0.0.5")
            << QByteArray("10.0.0.5") << "printer"
            << "printer";
        QTest::newRow("a name that is a later pair's address is replaced again")
            << QStringList { "192.168.0.15|b-name", "b-name|c-name" } << src << dst << "c-name"
            << QString(dst);
        QTest::newRow("exact comparison: no trimming, letter case counting")
            << QStringList { " 192.168.0.15|x", "FE80::ABCD|y" } << src << QByteArray("fe80::abcd")
            << QString(src) << "fe80::abcd";
        QTest::newRow("Cyrillic name") << QStringList { "192.168.0.15|бухгалтерия" } << src << dst
                                       << "бухгалтерия" << QString(dst);
    }

    void namesReplaceAddresses()
    {
        QFETCH(QStringList, pairs);
        QFETCH(QByteArray, source);
        QFETCH(QByteArray, destination);
        QFETCH(QString, storedSource);
        QFETCH(QString, storedDestination);

        Fixture f;
        for (const QString& pair : pairs)
            f.addPair(pair.section(u'|', 0, 0), pair.section(u'|', 1));
        f.writeLog(logText({ line(9), connectionLine(source, destination) }));
        f.run(line(9));

        QCOMPARE(f.sources(), QStringList { storedSource });
        QCOMPARE(f.column("conndestip"), QStringList { storedDestination });
    }

    // A failure part-way leaves the database and the resume line as they were, so the
    // repeated run takes in every line exactly once.
    void failurePartWayAppendsNothing()
    {
        Fixture f;
        f.writeLog(logText({ line(9), line(1) }));
        f.run(line(9));
        QCOMPARE(f.sources(), QStringList { source(1) });
        f.saved.clear();

        f.writeLog(logText({ line(9), line(1), line(2), connectionLine(kFailingSource), line(3) }));
        f.failOnMarkedLine();
        QVERIFY_THROWS_EXCEPTION(StoreError, f.run(line(1)));
        QCOMPARE(f.sources(), QStringList { source(1) });
        QVERIFY(f.saved.isEmpty());

        f.db.runScript("DROP TRIGGER fail");
        const ImportResult again = f.run(line(1));
        QCOMPARE(again.recordsAppended, 3);
        QCOMPARE(f.sources(),
            (QStringList { source(1), source(2), QString(kFailingSource), source(3) }));
        QCOMPARE(f.saved, QByteArrayList { line(3) });
    }

    void failingSaverAppendsNothing()
    {
        Fixture f;
        f.writeLog(logText({ line(9), line(1), line(2) }));
        int calls = 0;
        const auto failingSaver = [&calls](const QByteArray&) {
            ++calls;
            throw StoreError(QStringLiteral("vl.ini: disk full"));
        };
        QVERIFY_THROWS_EXCEPTION(StoreError, importLog(f.db, f.logPath, line(9), failingSaver));
        QCOMPARE(calls, 1);
        QVERIFY(f.sources().isEmpty());

        f.run(line(9));
        QCOMPARE(f.sources(), (QStringList { source(1), source(2) }));
    }

    // The new resume line is saved before the commit; when the commit then fails, the
    // old line must be put back, or the next run would skip the lost records.
    void failedCommitSavesTheOldLineAgain()
    {
        Fixture f;
        f.writeLog(logText({ line(9), line(1), line(2) }));
        f.db.runScript("PRAGMA busy_timeout = 0");
        // A reader that keeps its shared lock makes the commit fail as busy.
        std::optional<Database> reader;
        std::optional<Statement> reading;
        const auto saveAndBlockCommit = [&](const QByteArray& line) {
            f.saved << line;
            if (!reader) {
                reader = Database::open(f.db.path());
                reading.emplace(reader->prepare("select count(*) from IPandDomain"));
                QVERIFY(reading->step());
            }
        };
        QVERIFY_THROWS_EXCEPTION(
            StoreError, importLog(f.db, f.logPath, line(9), saveAndBlockCommit));
        reading.reset();
        reader.reset();

        QCOMPARE(f.saved, (QByteArrayList { line(2), line(9) }));
        QVERIFY(f.sources().isEmpty());
    }

    // Long enough that the log is still being read while records are stored: every
    // record arrives once, in log order, and progress comes in order to the end.
    void longLogKeepsOrderAndProgress()
    {
        Fixture f;
        QByteArrayList lines { line(9) };
        for (int i = 0; i < 12'345; ++i)
            lines << (i % 3 ? connectionLine("10.0.0.1", "10.0.0.2", i) : otherLine(i));
        f.writeLog(logText(lines));
        QList<qint64> seen;
        const ImportResult result = f.run(line(9), [&seen](qint64 at) { seen << at; });

        QCOMPARE(result.linesCounted, 12'345);
        QCOMPARE(result.recordsAppended, 8'230);
        QCOMPARE(seen.size(), 123);
        for (int i = 0; i < seen.size(); ++i)
            QCOMPARE(seen[i], qint64(100 * (i + 1)));
        QStringList expected;
        for (int i = 0; i < 12'345; ++i)
            if (i % 3)
                expected << QString::number(i);
        QCOMPARE(f.column("origsent"), expected);
    }

    // A failure in the first records, while most of the log is still unread, ends the
    // run at once with nothing appended.
    void earlyFailureInALongLogAppendsNothing()
    {
        Fixture f;
        QByteArrayList lines { line(9), line(1), connectionLine(kFailingSource) };
        for (int i = 0; i < 50'000; ++i)
            lines << connectionLine("10.0.0.1", "10.0.0.2", i);
        f.writeLog(logText(lines));
        f.failOnMarkedLine();
        QVERIFY_THROWS_EXCEPTION(StoreError, f.run(line(9)));
        QVERIFY(f.sources().isEmpty());
        QVERIFY(f.saved.isEmpty());
    }

    void missingLogThrows()
    {
        Fixture f;
        QVERIFY_THROWS_EXCEPTION(StoreError, f.run(line(9)));
        QVERIFY(f.saved.isEmpty());
    }

    void progressEveryHundredLines_data()
    {
        QTest::addColumn<QByteArray>("log");
        QTest::addColumn<QByteArray>("resumeLine");
        QTest::addColumn<QList<int>>("calls");
        QTest::addColumn<int>("counted");

        // Connection lines and other lines alternate: both count.
        const auto lines = [](int count, const QByteArray& resumeEvery = {}) {
            QByteArrayList all { line(9) };
            for (int i = 0; i < count; ++i) {
                all << (i % 2 ? connectionLine("10.0.0.1", "10.0.0.2", i) : otherLine(i));
                if (!resumeEvery.isEmpty() && i % 5 == 0)
                    all << resumeEvery;
            }
            return logText(all);
        };
        QTest::newRow("250 lines") << lines(250) << line(9) << QList<int> { 100, 200 } << 250;
        QTest::newRow("99 lines") << lines(99) << line(9) << QList<int> {} << 99;
        QTest::newRow("100 lines") << lines(100) << line(9) << QList<int> { 100 } << 100;
        QTest::newRow("repeated resume lines do not count")
            << lines(250, line(9)) << line(9) << QList<int> { 100, 200 } << 250;
        QTest::newRow("resume line not found: 251 lines from the start")
            << lines(250) << QByteArray("gone") << QList<int> { 100, 200 } << 251;
    }

    void progressEveryHundredLines()
    {
        QFETCH(QByteArray, log);
        QFETCH(QByteArray, resumeLine);
        QFETCH(QList<int>, calls);
        QFETCH(int, counted);

        Fixture f;
        f.writeLog(log);
        QList<int> seen;
        const ImportResult result
            = f.run(resumeLine, [&seen](qint64 lines) { seen << int(lines); });
        QCOMPARE(seen, calls);
        QCOMPARE(result.linesCounted, counted);
    }
};

QTEST_GUILESS_MAIN(TestImportRun)
#include "tst_importrun.moc"
