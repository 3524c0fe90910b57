#include "core/AppError.h"
#include "store/server/PgTransaction.h"
#include "store/server/ServerSchema.h"
#include "store/server/ServerWriterLock.h"
#include "store/server/TrafficChange.h"

#include "ScratchServer.h"

#include <QtTest>

using namespace virel;

// The store's tables on a PostgreSQL server: made once, one partition per month, and no
// record lost to a month without a partition. Skipped without a test server.
class TestServerSchema : public QObject {
    Q_OBJECT

private:
    static void addRecord(PgConnection& server, const QVariant& date)
    {
        server.run("INSERT INTO Statistic (date, connsrcip, conndestip, origsent, termsent) "
                   "VALUES ($1, '10.0.0.1', '8.8.8.8', 1, 2)",
            { date });
    }

    static qint64 count(PgConnection& server, const std::string& table)
    {
        return server.run("SELECT count(*) FROM " + table).int64At(0, 0);
    }

private Q_SLOTS:
    void madeOnceAndChecked()
    {
        test::ScratchServer scratch;
        if (!scratch.isOpen())
            QSKIP("no test server (VIREL_TEST_POSTGRES)");
        PgConnection& server = scratch.connection();
        ensureServerSchema(server);
        ensureServerSchema(server); // a second start finds its own tables
        const PgResult columns
            = server.run("SELECT column_name FROM information_schema.columns "
                         "WHERE table_schema = current_schema() "
                         "AND table_name = 'statistic' ORDER BY ordinal_position");
        QStringList names;
        for (int row = 0; row < columns.rowCount(); ++row)
            names << columns.textAt(row, 0);
        QCOMPARE(names.join(u','),
            QStringLiteral("id,date,conn,connipproto,connrecvif,connsrcip,connsrcport,conndestif,"
                           "conndestip,conndestport,origsent,termsent,rule"));

        server.runScript("UPDATE VirelSchema SET version = 99");
        QVERIFY_THROWS_EXCEPTION(AppError, ensureServerSchema(server));
    }

    // A store made by the first version, records and partitions in it, gets the address
    // and name indexes the queries use when it is next opened, on every partition.
    void anOlderStoreIsBroughtUpToDate()
    {
        test::ScratchServer scratch;
        if (!scratch.isOpen())
            QSKIP("no test server (VIREL_TEST_POSTGRES)");
        PgConnection& server = scratch.connection();
        ensureServerSchema(server);
        server.runScript(R"sql(
DROP INDEX Statistic_connsrcip;
DROP INDEX Statistic_conndestip;
DROP INDEX IPandDomain_DomainName;
CREATE INDEX Statistic_connsrcip ON Statistic (lower(connsrcip));
CREATE INDEX Statistic_conndestip ON Statistic (lower(conndestip));
CREATE INDEX IPandDomain_DomainName ON IPandDomain (lower(DomainName));
UPDATE VirelSchema SET version = 1;
)sql");
        ensureMonthPartition(server, QStringLiteral("2026-12"));
        addRecord(server, QStringLiteral("2026-12-01 00:00:00"));
        addRecord(server, QStringLiteral("yesterday"));

        ensureServerSchema(server);
        QCOMPARE(server.run("SELECT version FROM VirelSchema").int64At(0, 0),
            qint64(kServerSchemaVersion));
        // The definitions are matched here, not in the query: a condition on them there may
        // be tried on another test's index that is being dropped meanwhile.
        const PgResult indexes
            = server.run("SELECT tablename, indexdef FROM pg_catalog.pg_indexes WHERE schemaname = "
                         "current_schema() ORDER BY tablename, indexdef");
        QStringList tables;
        for (int row = 0; row < indexes.rowCount(); ++row) {
            const QString definition = indexes.textAt(row, 1);
            if (!definition.contains(QStringLiteral("lower("))
                || definition.contains(QStringLiteral("realip"), Qt::CaseInsensitive))
                continue;
            QVERIFY2(definition.contains(QStringLiteral("COLLATE \"C\"")), qPrintable(definition));
            tables << indexes.textAt(row, 0);
        }
        QCOMPARE(tables,
            QStringList({ QStringLiteral("ipanddomain"), QStringLiteral("statistic"),
                QStringLiteral("statistic"), QStringLiteral("statistic_2026_12"),
                QStringLiteral("statistic_2026_12"), QStringLiteral("statistic_other"),
                QStringLiteral("statistic_other") }));
        QCOMPARE(count(server, "Statistic"), 2);
    }

    void foreignTablesAreNotTakenOver()
    {
        test::ScratchServer scratch;
        if (!scratch.isOpen())
            QSKIP("no test server (VIREL_TEST_POSTGRES)");
        scratch.connection().runScript("CREATE TABLE Statistic (x int)");
        QVERIFY_THROWS_EXCEPTION(AppError, ensureServerSchema(scratch.connection()));
    }

    void recordsLandInTheirMonth()
    {
        test::ScratchServer scratch;
        if (!scratch.isOpen())
            QSKIP("no test server (VIREL_TEST_POSTGRES)");
        PgConnection& server = scratch.connection();
        ensureServerSchema(server);
        ensureMonthPartition(server, QStringLiteral("2026-12"));
        ensureMonthPartition(server, QStringLiteral("2026-12"));
        addRecord(server, QStringLiteral("2026-12-01 00:00:00"));
        addRecord(server, QStringLiteral("2026-12-31 23:59:59"));
        // Another program's odd dates and a month without a partition are kept aside...
        addRecord(server, QVariant());
        addRecord(server, QStringLiteral("yesterday"));
        addRecord(server, QStringLiteral("2027-01-05 10:00:00"));
        QCOMPARE(count(server, "statistic_2026_12"), 2);
        QCOMPARE(count(server, "Statistic_other"), 3);
        // ...and move into the month's partition when it is made.
        ensureMonthPartition(server, QStringLiteral("2027-01"));
        QCOMPARE(count(server, "statistic_2027_01"), 1);
        QCOMPARE(count(server, "Statistic_other"), 2);
        QCOMPARE(count(server, "Statistic"), 5);
        // Another site's store in the same database has months of its own.
        test::ScratchServer otherSite;
        ensureServerSchema(otherSite.connection());
        ensureMonthPartition(otherSite.connection(), QStringLiteral("2025-03"));
        QCOMPARE(partitionMonths(server),
            QStringList({ QStringLiteral("2026-12"), QStringLiteral("2027-01") }));
    }

    void oneWriterAtATime()
    {
        test::ScratchServer scratch;
        if (!scratch.isOpen())
            QSKIP("no test server (VIREL_TEST_POSTGRES)");
        PgConnection other = PgConnection::connect(scratch.address());
        {
            PgTransaction writing(scratch.connection());
            takeServerWriterLock(scratch.connection());
            PgTransaction waiting(other);
            try {
                takeServerWriterLock(other, std::chrono::milliseconds(100));
                QFAIL("two writers held the lock");
            } catch (const AppError& failure) {
                QVERIFY2(failure.isBusy(), qPrintable(failure.message()));
            }
        }
        // The lock ends with the transaction that took it.
        PgTransaction next(other);
        takeServerWriterLock(other, std::chrono::milliseconds(100));
        next.commit();
    }

    // A window hears of another writer's commit to its store, and only of a commit.
    void changesAreAnnouncedAtCommit()
    {
        test::ScratchServer scratch;
        if (!scratch.isOpen())
            QSKIP("no test server (VIREL_TEST_POSTGRES)");
        TrafficChangeListener listener(PgConnection::connect(scratch.address()));
        QVERIFY(listener.socket() >= 0);
        QVERIFY(!listener.takeChanges());
        PgConnection& writer = scratch.connection();
        const auto heard = [&listener] {
            // Delivery takes a moment; a rolled-back change must stay unheard all along.
            bool any = false;
            for (int attempt = 0; attempt < 20 && !any; ++attempt) {
                QTest::qWait(10);
                any = listener.takeChanges();
            }
            return any;
        };
        {
            PgTransaction undone(writer);
            announceTrafficChange(writer);
        }
        QVERIFY(!heard());
        {
            PgTransaction kept(writer);
            announceTrafficChange(writer);
            QVERIFY(!listener.takeChanges());
            kept.commit();
        }
        QVERIFY(heard());
        QVERIFY(!listener.takeChanges());

        // The store of another site in the same database is not this window's.
        test::ScratchServer otherSite;
        announceTrafficChange(otherSite.connection());
        QVERIFY(!heard());
    }

    void monthsAreChecked_data()
    {
        QTest::addColumn<QString>("month");
        QTest::newRow("statement") << QStringLiteral("2026-12'); DROP TABLE Statistic; --");
        QTest::newRow("thirteenth month") << QStringLiteral("2026-13");
        QTest::newRow("day given") << QStringLiteral("2026-12-01");
        QTest::newRow("empty") << QString();
    }

    void monthsAreChecked()
    {
        QFETCH(QString, month);
        // Checked before any server is asked, so this runs everywhere.
        QVERIFY_THROWS_EXCEPTION(AppError, monthPartitionName(month));
    }
};

QTEST_GUILESS_MAIN(TestServerSchema)
#include "tst_serverschema.moc"
