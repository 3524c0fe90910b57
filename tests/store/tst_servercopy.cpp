#include "core/AppError.h"
#include "store/Database.h"
#include "store/Schema.h"
#include "store/server/PgConnection.h"
#include "store/server/ServerCopy.h"

#include "ScratchServer.h"
#include "TestFolder.h"

#include <QtTest>

using namespace virel;

// Moving a site's base.mdb onto a server: every record, pair and the resume point, keys
// kept, or nothing at all. Skipped without a test server.
class TestServerCopy : public QObject {
    Q_OBJECT

private:
    static Database baseWithTraffic(const test::TestFolder& folder)
    {
        Database base = openWorkingDatabase(
            folder.file(QStringLiteral("base.mdb")), folder.file(QStringLiteral("empty.mdb")));
        const char* add = "INSERT INTO Statistic (id, date, conn, connipproto, connrecvif, "
                          "connsrcip, connsrcport, conndestif, conndestip, conndestport, "
                          "origsent, termsent, rule) VALUES (?, ?, 'open', 'TCP', 'lan', ?, "
                          "3345, 'wan', ?, 80, ?, ?, ?)";
        // Keys with a gap, two months, odd texts and values another program may leave.
        const QList<QVariantList> records {
            { 1, "2026-11-30 23:59:59", "192.168.0.15", "Сервер-1", 5000000000LL, 12, "LAN" },
            { 2, "2026-12-01 00:00:00", "192.168.0.16", "a\tb\nc\\d\re", 0, 0, "x'); --" },
            { 7, "2026-12-24 10:00:00", QVariant(), "8.8.8.8", QVariant(), 3, QVariant() },
            { 8, "not a date", "10.0.0.1", "", 1, 1, "" },
        };
        for (const QVariantList& record : records)
            base.execute(add, record);
        base.execute("INSERT INTO IPandDomain (id, RealIP, DomainName) VALUES (?, ?, ?)",
            { 3, "8.8.8.8", "dns.google" });
        base.execute("INSERT INTO IPandDomain (id, RealIP, DomainName) VALUES (?, ?, ?)",
            { 4, "192.168.0.15", "Бухгалтерия" });
        base.execute("INSERT INTO ResumePoint (id, resumeLine, previousLine, lineOffset, logSize, "
                     "logInode) VALUES (1, ?, ?, 120, 4096, 77)",
            { QByteArray("Jun 26 12:34:56 \xff line\r\n"), QByteArray() });
        return base;
    }

    // Every row of a table as text, both engines' texts compared as they are.
    static QStringList baseRows(Database& base, const char* sql)
    {
        QStringList rows;
        Statement read = base.prepare(sql);
        while (read.step()) {
            QStringList values;
            for (int column = 0; column < read.columnCount(); ++column)
                values << (read.isNull(column) ? QStringLiteral("<null>") : read.textAt(column));
            rows << values.join(u'|');
        }
        return rows;
    }

    static QStringList serverRows(PgConnection& server, const char* sql)
    {
        QStringList rows;
        const PgResult read = server.run(sql);
        for (int row = 0; row < read.rowCount(); ++row) {
            QStringList values;
            for (int column = 0; column < read.columnCount(); ++column)
                values << (read.isNull(row, column) ? QStringLiteral("<null>")
                                                    : read.textAt(row, column));
            rows << values.join(u'|');
        }
        return rows;
    }

private Q_SLOTS:
    void everythingArrivesExactly()
    {
        test::ScratchServer scratch;
        if (!scratch.isOpen())
            QSKIP("no test server (VIREL_TEST_POSTGRES)");
        test::TestFolder folder;
        Database base = baseWithTraffic(folder);
        PgConnection& server = scratch.connection();

        const ServerCopyOutcome outcome = copyToServer(base, server);
        QCOMPARE(outcome.records, 4);
        QCOMPARE(outcome.pairs, 2);
        QCOMPARE(outcome.sentBytes, 5000000001LL);
        QCOMPARE(outcome.receivedBytes, 16);
        QVERIFY(outcome.resumePoint);

        const char* records = "SELECT * FROM Statistic ORDER BY id";
        QCOMPARE(serverRows(server, records), baseRows(base, records));
        const char* pairs = "SELECT * FROM IPandDomain ORDER BY id";
        QCOMPARE(serverRows(server, pairs), baseRows(base, pairs));
        const PgResult point = server.run("SELECT resumeLine, previousLine, lineOffset, "
                                          "logSize, logInode FROM ResumePoint");
        QCOMPARE(point.bytesAt(0, 0), QByteArray("Jun 26 12:34:56 \xff line\r\n"));
        QCOMPARE(point.bytesAt(0, 1), QByteArray());
        QCOMPARE(point.int64At(0, 4), 77);
        QCOMPARE(server.run("SELECT count(*) FROM statistic_2026_12").int64At(0, 0), 2);
        QCOMPARE(server.run("SELECT count(*) FROM Statistic_other").int64At(0, 0), 1);

        // New records and pairs get keys after the copied ones.
        QCOMPARE(server.run("INSERT INTO IPandDomain (RealIP) VALUES ('1.1.1.1') RETURNING id")
                     .int64At(0, 0),
            5);

        // A second copy finds the server holding traffic and changes nothing.
        QVERIFY_THROWS_EXCEPTION(AppError, copyToServer(base, server));
        QCOMPARE(serverRows(server, records), baseRows(base, records));
    }

    void aRecordTheServerRefusesKeepsNothing()
    {
        test::ScratchServer scratch;
        if (!scratch.isOpen())
            QSKIP("no test server (VIREL_TEST_POSTGRES)");
        test::TestFolder folder;
        Database base = baseWithTraffic(folder);
        // A byte count that is not a number, as the sqlite3 tool lets one be written.
        base.execute("UPDATE Statistic SET origsent = 'many' WHERE id = 7");
        PgConnection& server = scratch.connection();
        try {
            copyToServer(base, server);
            QFAIL("a record the server cannot hold was copied");
        } catch (const AppError& failure) {
            QVERIFY2(
                failure.message().contains(QLatin1String("many")), qPrintable(failure.message()));
        }
        // Not even the tables were kept; base.mdb is as it was.
        QVERIFY(!server.run("SELECT to_regclass('statistic') IS NOT NULL").isTrueAt(0, 0));
        QCOMPARE(baseRows(base, "SELECT count(*) FROM Statistic"), QStringList { "4" });
    }
};

QTEST_GUILESS_MAIN(TestServerCopy)
#include "tst_servercopy.moc"
