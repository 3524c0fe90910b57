#include "store/Database.h"
#include "store/DaySummaries.h"
#include "store/ResultSet.h"
#include "store/Schema.h"
#include "store/StoreCheck.h"
#include "store/StoreTexts.h"
#include "store/Transaction.h"

#include "TestFolder.h"
#include "TrafficRecords.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

using namespace virel;

namespace {

// What the summaries hold, row by row, as "table day address records origsent termsent".
QStringList summaryRows(Database& database)
{
    QStringList rows;
    for (const char* table : { "SourceDay", "DestinationDay" }) {
        const ResultSet result = ResultSet::query(database,
            std::string("select day, address, records, origsent, termsent from ") + table
                + " order by day, address");
        for (const QVariantList& row : result.rows())
            rows << QStringLiteral("%1 %2 %3 %4 %5 %6")
                        .arg(QString::fromLatin1(table), row[0].toString(), row[1].toString(),
                            row[2].toString(), row[3].toString(), row[4].toString());
    }
    return rows;
}

// Runs SQL in the sqlite3 tool, another program writing the file.
void runInSqlite3(const QString& file, const QString& sql)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (tool.isEmpty())
        QSKIP("the sqlite3 tool is not installed");
    QProcess sqlite;
    sqlite.start(tool, { file, sql });
    QVERIFY(sqlite.waitForFinished());
    QCOMPARE(sqlite.readAllStandardError(), QByteArray());
    QCOMPARE(sqlite.exitCode(), 0);
}

struct Fixture {
    test::TestFolder folder;
    QString file = folder.file(QStringLiteral("base.mdb"));
    Database database = openWorkingDatabase(file, {});

    void addDay(const QString& day)
    {
        test::addTraffic(
            database, { day + QStringLiteral(" 09:00:00"), "pc-1", "mail.ru", 10, 100 });
        test::addTraffic(
            database, { day + QStringLiteral(" 10:00:00"), "PC-1", "mail.ru", 20, 200 });
        test::addTraffic(database, { day + QStringLiteral(" 23:59:59"), "pc-1", "ya.ru", 30, 300 });
    }
};

} // namespace

class TestDaySummaries : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Every spelling of an address has its own row; the sums are the records'.
    void recordsAreSummarisedAsTheyAreWritten()
    {
        Fixture f;
        f.addDay(QStringLiteral("2006-06-26"));
        QCOMPARE(summaryRows(f.database),
            QStringList({ "SourceDay 2006-06-26 PC-1 1 20 200",
                "SourceDay 2006-06-26 pc-1 2 40 400", "DestinationDay 2006-06-26 mail.ru 2 30 300",
                "DestinationDay 2006-06-26 ya.ru 1 30 300" }));
        QCOMPARE(daysThatDisagree(f.database), QStringList());
    }

    // Another program's inserts, updates and deletes, through the sqlite3 tool, keep
    // the summaries equal to the records; records it writes in a shape of its own
    // stay out of them and are found as irregular.
    void changesOfAnotherProgram_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("irregular");
        QTest::newRow("insert") << "insert into Statistic (date, connsrcip, conndestip, origsent, "
                                   "termsent) values ('2006-06-27 08:00:00', 'pc-2', 'x', 5, 6)"
                                << false;
        QTest::newRow("update of bytes") << "update Statistic set origsent = origsent * 3" << false;
        QTest::newRow("update of address")
            << "update Statistic set connsrcip = 'pc-9' where connsrcip = 'PC-1' collate binary"
            << false;
        QTest::newRow("update of date")
            << "update Statistic set date = '2006-06-28 01:00:00' where termsent = 300" << false;
        QTest::newRow("update of another column") << "update Statistic set rule = 'x'" << false;
        QTest::newRow("delete") << "delete from Statistic where connsrcip = 'pc-1'" << false;
        QTest::newRow("delete all") << "delete from Statistic" << false;
        QTest::newRow("date of another form")
            << "update Statistic set date = '2006-06-26T10:00' where termsent = 200" << true;
        QTest::newRow("time past the day")
            << "update Statistic set date = '2006-06-26 24:00:00' where termsent = 200" << true;
        QTest::newRow("no source")
            << "update Statistic set connsrcip = NULL where termsent = 200" << true;
        QTest::newRow("bytes not a whole number")
            << "update Statistic set origsent = 1.5 where termsent = 200" << true;
        QTest::newRow("bytes as text")
            << "update Statistic set termsent = 'many' where termsent = 200" << true;
        QTest::newRow("irregular made plain again")
            << "update Statistic set date = '2006-06-26' where termsent = 200;"
               "update Statistic set date = '2006-06-26 11:00:00' where termsent = 200"
            << false;
    }
    void changesOfAnotherProgram()
    {
        QFETCH(QString, sql);
        QFETCH(bool, irregular);
        Fixture f;
        f.addDay(QStringLiteral("2006-06-26"));
        f.addDay(QStringLiteral("2006-06-27"));
        runInSqlite3(f.file, sql);
        QCOMPARE(daysThatDisagree(f.database), QStringList());
        QVERIFY(irregularRecordsAgree(f.database));
        QCOMPARE(hasIrregularRecords(f.database, "2006-06-26 00:00:00", "2006-06-27 23:59:59"),
            irregular);
        // An irregular record outside the period does not count for it.
        QVERIFY(!hasIrregularRecords(f.database, "2006-07-01 00:00:00", "2006-07-31 23:59:59"));
        // What the triggers keep is what a build from nothing gives.
        const QStringList kept = summaryRows(f.database);
        Transaction transaction(f.database);
        rebuildDaySummaries(f.database);
        QCOMPARE(summaryRows(f.database), kept);
    }

    // A summary that does not match its records, however it came about, is found by
    // its day and made right again.
    void disagreeingDaysAreFoundAndRebuilt()
    {
        Fixture f;
        f.addDay(QStringLiteral("2006-06-26"));
        f.addDay(QStringLiteral("2006-06-27"));
        f.addDay(QStringLiteral("2006-06-28"));
        f.database.runScript("UPDATE SourceDay SET origsent = 1 WHERE day = '2006-06-26';"
                             "DELETE FROM DestinationDay WHERE day = '2006-06-28';"
                             "INSERT INTO SourceDay VALUES ('2006-07-01', 'ghost', 1, 1, 1);");
        QCOMPARE(daysThatDisagree(f.database),
            QStringList({ "2006-06-26", "2006-06-28", "2006-07-01" }));
        for (const QString& day : daysThatDisagree(f.database))
            rebuildDay(f.database, day);
        QCOMPARE(daysThatDisagree(f.database), QStringList());
    }

    // A database of the previous version gets its summaries built from its records in
    // the upgrade, day by day, with each day reported.
    void upgradeBuildsTheSummaries()
    {
        test::TestFolder folder;
        const QString file = folder.file(QStringLiteral("base.mdb"));
        {
            Database old = openWorkingDatabase(file, {});
            for (const char* day : { "2006-06-26", "2006-06-27" })
                test::addTraffic(
                    old, { QString::fromLatin1(day) + " 12:00:00", "pc-1", "x", 1, 2 });
            test::addTraffic(old, { "odd date", "pc-1", "x", 1, 2 });
            old.runScript(
                "DROP TABLE SourceDay; DROP TABLE DestinationDay; PRAGMA user_version = 3");
        }
        QStringList reported;
        Database upgraded
            = openWorkingDatabase(file, {}, [&](const QString& day) { reported << day; });
        QCOMPARE(reported, QStringList({ "2006-06-26" }));
        QCOMPARE(summaryRows(upgraded).size(), 4);
        QCOMPARE(daysThatDisagree(upgraded), QStringList());
    }

    // The check finds what is wrong however it came about, repairs it, and finds
    // nothing the second time.
    void checkRepairsWhatDisagrees_data()
    {
        QTest::addColumn<QString>("ownSql");
        QTest::addColumn<QString>("foreignSql");
        QTest::addColumn<QStringList>("rebuilt");
        QTest::addColumn<bool>("remade");
        QTest::newRow("all right") << ""
                                   << "" << QStringList() << false;
        QTest::newRow("a sum altered")
            << "update DestinationDay set termsent = 0 where day = '2006-06-27'"
            << "" << QStringList { "2006-06-27" } << false;
        QTest::newRow("a trigger dropped, then records inserted")
            << ""
            << "drop trigger Statistic_summary_insert; insert into Statistic (date, connsrcip, "
               "conndestip, origsent, termsent) values ('2006-06-26 08:00:00', 'a', 'b', 1, 1)"
            << QStringList() << true;
        QTest::newRow("a table dropped") << ""
                                         << "drop table SourceDay" << QStringList() << true;
        // The one change the triggers do not see: the row REPLACE removes.
        QTest::newRow("a record replaced over its key")
            << ""
            << "insert or replace into Statistic (id, date, connsrcip, conndestip, origsent, "
               "termsent) select id, date, connsrcip, conndestip, origsent + 1, termsent from "
               "Statistic where id = 1"
            << QStringList { "2006-06-26" } << false;
        QTest::newRow("an irregular record not listed")
            << ""
            << "drop trigger Statistic_irregular_insert; insert into Statistic (date) values ('x')"
            << QStringList() << true;
    }
    void checkRepairsWhatDisagrees()
    {
        QFETCH(QString, ownSql);
        QFETCH(QString, foreignSql);
        QFETCH(QStringList, rebuilt);
        QFETCH(bool, remade);
        Fixture f;
        f.addDay(QStringLiteral("2006-06-26"));
        f.addDay(QStringLiteral("2006-06-27"));
        if (!ownSql.isEmpty())
            f.database.runScript(ownSql.toStdString());
        if (!foreignSql.isEmpty())
            runInSqlite3(f.file, foreignSql);
        const StoreCheckResult first = checkStore(f.database);
        QCOMPARE(first.damage, QStringList());
        QCOMPARE(first.rebuiltDays, rebuilt);
        QCOMPARE(first.summariesRemade, remade);
        const StoreCheckResult second = checkStore(f.database);
        QVERIFY(second.allWasRight());
        QCOMPARE(second.irregularRecords, foreignSql.contains(QLatin1String("'x'")) ? 1 : 0);
        QCOMPARE(daysThatDisagree(f.database), QStringList());
    }

    void wholeDays_data()
    {
        QTest::addColumn<QString>("lower");
        QTest::addColumn<QString>("upper");
        QTest::addColumn<QString>("days");
        QTest::newRow("whole days") << "2006-06-26 00:00:00"
                                    << "2006-07-02 23:59:59"
                                    << "2006-06-26 2006-07-02";
        QTest::newRow("from a time of day") << "2006-06-26 00:00:01"
                                            << "2006-07-02 23:59:59"
                                            << "";
        QTest::newRow("to a time of day") << "2006-06-26 00:00:00"
                                          << "2006-07-02 23:59:58"
                                          << "";
        QTest::newRow("day of another form") << "2006-6-26 00:00:00"
                                             << "2006-07-02 23:59:59"
                                             << "";
    }
    void wholeDays()
    {
        QFETCH(QString, lower);
        QFETCH(QString, upper);
        QFETCH(QString, days);
        const std::optional<WholeDays> found = wholeDaysOf(lower, upper);
        QCOMPARE(found ? found->first + u' ' + found->last : QString(), days);
    }

    // A damaged file is told line by line and nothing else is claimed of it; a sound one
    // tells each repair, and the other program's records are told even when all agreed.
    void checkFindingsAreToldInOrder()
    {
        StoreCheckResult damaged;
        damaged.damage = QStringList { QStringLiteral("page 3 is never used") };
        damaged.rebuiltDays = QStringList { QStringLiteral("2006-06-26") };
        QCOMPARE(storeCheckLines(damaged),
            (QStringList { QStringLiteral("База повреждена: page 3 is never used"),
                QStringLiteral("Сводки по дням не проверены: база повреждена") }));

        StoreCheckResult repaired;
        repaired.summariesRemade = true;
        repaired.irregularListRemade = true;
        repaired.rebuiltDays = QStringList { QStringLiteral("2006-06-26") };
        repaired.irregularRecords = 2;
        QCOMPARE(storeCheckLines(repaired),
            (QStringList { QStringLiteral("Целостность базы: ok"),
                QStringLiteral("Сводки по дням были изменены другой программой и построены заново"),
                QStringLiteral("Список записей, не вошедших в сводки, расходился с записями и "
                               "составлен заново"),
                QStringLiteral("Сводки за 26.06.2006 расходились с записями и построены заново"),
                QStringLiteral("Записей, записанных другой программой в своем виде и не вошедших "
                               "в сводки (отчеты за их дни читают сами записи): 2") }));
    }
};

QTEST_GUILESS_MAIN(TestDaySummaries)
#include "tst_daysummaries.moc"
