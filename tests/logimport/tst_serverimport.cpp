// The import into a server store: the same records as into base.mdb, taken in once,
// all or nothing with its resume point and its month partitions. Skips without a test
// server (VIREL_TEST_POSTGRES).
#include "core/AppError.h"
#include "logimport/ImportRun.h"
#include "logimport/ResumePoint.h"
#include "store/Database.h"
#include "store/Schema.h"
#include "store/Statement.h"
#include "store/server/ServerSchema.h"
#include "store/server/TrafficChange.h"

#include "LogLines.h"
#include "ScratchServer.h"
#include "StoredRecords.h"
#include "TestFolder.h"

#include <QtTest>

#include <optional>

using namespace virel;
using test::connectionLine;
using test::kFailingSource;
using test::logText;
using test::otherLine;

namespace {

// A connection line from 10.0.0.<n> (see LogLines.h).
constexpr auto line = test::numberedLine;

// The same line a month later.
QByteArray julyLine(int n)
{
    return line(n).replace("Jun 26", "Jul 03");
}

// Every column of every record, in the order they were stored.
QStringList storedRows(Database& database)
{
    Statement rows = database.prepare("SELECT id, date, conn, connipproto, connrecvif, "
                                      "connsrcip, connsrcport, conndestif, conndestip, "
                                      "conndestport, origsent, termsent, rule FROM Statistic "
                                      "ORDER BY id");
    QStringList all;
    while (rows.step()) {
        QStringList row;
        for (int column = 0; column < rows.columnCount(); ++column)
            row << rows.valueAt(column).toString();
        all << row.join(u'|');
    }
    return all;
}

// A log and the two stores it may go into: base.mdb and a schema of its own on the
// test server.
struct Fixture {
    test::TestFolder folder;
    test::ScratchServer scratch;
    Database file = openWorkingDatabase(
        folder.file(QStringLiteral("base.mdb")), folder.file(QStringLiteral("empty.mdb")));
    Database server;
    QString logPath = folder.file(QStringLiteral("fw.log"));

    Fixture()
    {
        if (scratch.isOpen())
            server = openStore(StoreLocation::server(scratch.address()), {});
    }

    void writeLog(const QByteArrayList& lines) const
    {
        folder.write(QStringLiteral("fw.log"), logText(lines));
    }
    ImportResult run(Database& store, const QByteArray& resumeLine)
    {
        return importLog(store, logPath, resumeLine);
    }
};

#define SKIP_WITHOUT_SERVER(f)                                                                     \
    if (!(f).scratch.isOpen())                                                                     \
    QSKIP("no test server: VIREL_TEST_POSTGRES is not set")

} // namespace

class TestServerImport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Two months, a name in place of an address, a line that is not a connection, and
    // texts that COPY must escape: the server gets what the file gets, column by column.
    void storesWhatAFileStores()
    {
        Fixture f;
        SKIP_WITHOUT_SERVER(f);
        for (Database* store : { &f.file, &f.server })
            store->execute("INSERT INTO IPandDomain (RealIP, DomainName) VALUES (?, ?)",
                { QStringLiteral("10.0.0.3"), QStringLiteral("Бухгалтерия") });
        f.writeLog({ line(1), otherLine(1), julyLine(2), line(3),
            connectionLine("10.0.0.4", "64.233.161.99", 5000000000LL, "LAN\\to\tWAN"),
            julyLine(5) });

        const ImportResult intoFile = f.run(f.file, {});
        const ImportResult intoServer = f.run(f.server, {});
        QCOMPARE(intoServer.recordsAppended, 5);
        QCOMPARE(intoServer.lastLine, intoFile.lastLine);
        QCOMPARE(storedRows(f.server), storedRows(f.file));
        QVERIFY(storedRows(f.server).join(u'\n').contains(QStringLiteral("Бухгалтерия")));
        QCOMPARE(readResumePoint(f.server), readResumePoint(f.file));
        QCOMPARE(partitionMonths(f.server.serverConnection()),
            (QStringList { QStringLiteral("2006-06"), QStringLiteral("2006-07") }));

        // The next run resumes after the last line: nothing again.
        const QStringList before = storedRows(f.server);
        QCOMPARE(f.run(f.server, intoServer.lastLine).recordsAppended, 0);
        QCOMPARE(storedRows(f.server), before);

        // New lines go in once, and the resume point follows them on the server.
        f.writeLog(
            { line(1), otherLine(1), julyLine(2), line(3), line(4), julyLine(5), julyLine(6) });
        QCOMPARE(f.run(f.server, intoServer.lastLine).recordsAppended, 1);
        QCOMPARE(test::storedRecordCount(f.server), 6);
        const std::optional<ResumePoint> point = readResumePoint(f.server);
        QVERIFY(point);
        QCOMPARE(point->resumeLine, julyLine(6));
        QCOMPARE(point->previousLine, julyLine(5));
    }

    // Batches of one month, then a new month far into the log, then both mixed: the COPY
    // open over the first batches ends for the new partition and another takes the rest.
    // Every record is stored once, as into the file.
    void newMonthFarIntoTheLog()
    {
        Fixture f;
        SKIP_WITHOUT_SERVER(f);
        QByteArrayList lines;
        for (int n = 0; n < 3000; ++n)
            lines << line(n % 250);
        for (int n = 0; n < 3000; ++n)
            lines << (n % 2 ? julyLine(n % 250) : line(n % 250));
        f.writeLog(lines);
        QCOMPARE(f.run(f.server, {}).recordsAppended, 6000);
        f.run(f.file, {});
        QCOMPARE(storedRows(f.server), storedRows(f.file));
    }

    // A record the server refuses far into the log: none of the run's records, nor its
    // resume point, nor the partition it made for a new month stays.
    void refusedRecordKeepsNothing()
    {
        Fixture f;
        SKIP_WITHOUT_SERVER(f);
        f.writeLog({ line(9), line(1) });
        f.run(f.server, line(9));
        const std::optional<ResumePoint> before = readResumePoint(f.server);
        QVERIFY(before);

        QByteArrayList lines { line(9), line(1) };
        for (int n = 0; n < 5000; ++n)
            lines << julyLine(n % 250);
        lines << connectionLine(kFailingSource) << julyLine(7);
        f.writeLog(lines);
        f.server.runScript("ALTER TABLE Statistic ADD CONSTRAINT refused "
                           "CHECK (connsrcip <> '10.6.6.6')");
        QVERIFY_THROWS_EXCEPTION(AppError, f.run(f.server, line(1)));
        QCOMPARE(test::storedRecordCount(f.server), 1);
        QCOMPARE(readResumePoint(f.server), before);
        QCOMPARE(partitionMonths(f.server.serverConnection()),
            QStringList { QStringLiteral("2006-06") });

        f.server.runScript("ALTER TABLE Statistic DROP CONSTRAINT refused");
        QCOMPARE(f.run(f.server, line(1)).recordsAppended, 5002);
        QCOMPARE(test::storedRecordCount(f.server), 5003);
        QCOMPARE(readResumePoint(f.server)->resumeLine, julyLine(7));
    }

    // The server keeps no NUL character in a text: one in a damaged line becomes U+FFFD
    // instead of failing every import from then on.
    void damagedBytesKeepTheRecord()
    {
        Fixture f;
        SKIP_WITHOUT_SERVER(f);
        f.writeLog({ line(1).replace("connrecvif=lan", QByteArray("connrecvif=l\0\x01n", 15)) });
        QCOMPARE(f.run(f.server, {}).recordsAppended, 1);
        QCOMPARE(test::storedColumn(f.server, "connrecvif"),
            QStringList { QStringLiteral("l\uFFFD\u0001n") });
    }

    // Windows on other desktops learn of the records when they are committed.
    void announcesTheChange()
    {
        Fixture f;
        SKIP_WITHOUT_SERVER(f);
        TrafficChangeListener listener(PgConnection::connect(f.scratch.address()));
        f.writeLog({ line(1) });
        f.run(f.server, {});
        // Delivery takes a moment; takeChanges() answers each announcement once.
        bool heard = false;
        for (int attempt = 0; attempt < 500 && !heard; ++attempt) {
            QTest::qWait(10);
            heard = listener.takeChanges();
        }
        QVERIFY(heard);
    }
};

QTEST_GUILESS_MAIN(TestServerImport)
#include "tst_serverimport.moc"
