#include "core/AppError.h"
#include "core/BackgroundJob.h"
#include "reports/ReportCsv.h"
#include "reports/ReportGroups.h"
#include "reports/ReportJob.h"
#include "reports/ReportQuery.h"
#include "reports/UserNames.h"
#include "store/Database.h"
#include "store/DaySummaries.h"
#include "store/Schema.h"
#include "store/StoreTexts.h"
#include "store/Transaction.h"
#include "store/server/ServerSchema.h"

#include "ScratchServer.h"
#include "TestFolder.h"
#include "TrafficRecords.h"

#include <QScopeGuard>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <climits>
#include <thread>

using namespace virel;
using test::Traffic;

namespace {

// The engines a case runs on: a database file, and the test server where one is named.
QStringList engines()
{
    QStringList names { QStringLiteral("sqlite") };
    if (!qEnvironmentVariableIsEmpty("VIREL_TEST_POSTGRES"))
        names << QStringLiteral("postgres");
    return names;
}

struct Fixture {
    test::TestFolder folder;
    std::unique_ptr<test::ScratchServer> server;
    Database database;

    // A new store: base.mdb, or with "postgres" a scratch schema on the test server.
    explicit Fixture(const QString& engine = QStringLiteral("sqlite"))
    {
        if (engine == QLatin1String("sqlite")) {
            database = openWorkingDatabase(folder.file(QStringLiteral("base.mdb")), {});
            return;
        }
        server = std::make_unique<test::ScratchServer>();
        database = openStore(StoreLocation::server(server->address()), {});
    }
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;
    ~Fixture() { database.close(); }

    // The report as the window builds it, which every case also checks against the
    // report read from the records alone.
    ReportTable report(
        const QString& from, const QString& to, int kind = 0, const QStringList& users = {})
    {
        const ReportParameters parameters { { *parseReportDate(from), *parseReportDate(to) }, kind,
            users };
        const ReportTable table = runReportQuery(database, parameters);
        compareWithRecords(table, parameters);
        return table;
    }

    void compareWithRecords(const ReportTable& table, const ReportParameters& parameters)
    {
        QCOMPARE(
            cellTexts(table), cellTexts(runReportQuery(database, parameters, ReportRead::Records)));
    }

    // Every heading and every cell's exact bytes.
    static QStringList cellTexts(const ReportTable& table)
    {
        QStringList texts = table.headings();
        for (const ReportTable::Row& row : table.rows()) {
            QStringList cells { row.user, QString::number(row.totalBytes) };
            for (const auto& bytes : row.dayBytes)
                cells << (bytes ? QString::number(*bytes) : QStringLiteral("-"));
            texts << cells.join(u'|');
        }
        return texts;
    }
};

// Each row as "user=total bytes".
QStringList rowTotals(const ReportTable& table)
{
    QStringList rows;
    for (const ReportTable::Row& row : table.rows())
        rows << row.user + u'=' + QString::number(row.totalBytes);
    return rows;
}

// Says "stop" from the given look at the stop request on, counting the looks.
class StopAfterLooks : public JobControl {
public:
    explicit StopAfterLooks(int looksBeforeStop)
        : m_looksBeforeStop(looksBeforeStop)
    {
    }
    void progress(const QString&) override { }
    bool stopRequested() const override { return ++m_looks > m_looksBeforeStop; }
    int looks() const { return m_looks; }

private:
    int m_looksBeforeStop;
    mutable std::atomic<int> m_looks { 0 };
};

} // namespace

class TestReportQuery : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rowCondition_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("users");
        QTest::addColumn<QStringList>("rows");

        const QStringList none;
        QTest::newRow("numeric addresses left out, ns1.2x.ru with them")
            << 0 << none
            << QStringList { "host1.example=200", "mail.example.ru=6144", "o'brien=600",
                   "pc-15=4096" };
        QTest::newRow("outgoing kind sums origsent")
            << 1 << none
            << QStringList { "host1.example=100", "mail.example.ru=5120", "o'brien=500",
                   "pc-15=3072" };
        QTest::newRow("restricted: numeric entry counted too")
            << 0 << QStringList { "10.0.0.5", "pc-15" }
            << QStringList { "10.0.0.5=400", "pc-15=4096" };
        QTest::newRow("entry with an apostrophe matched literally")
            << 0 << QStringList { "o'brien" } << QStringList { "o'brien=600" };
        QTest::newRow("entry given twice counts once")
            << 0 << QStringList { "pc-15", "pc-15" } << QStringList { "pc-15=4096" };
        QTest::newRow("entry in other letter case")
            << 0 << QStringList { "PC-15" } << QStringList { "pc-15=4096" };
        QTest::newRow("separator line matches nothing")
            << 0 << QStringList { userNamesSeparator() } << QStringList {};
        QTest::newRow("kind 2 by destination")
            << 2 << none << QStringList { "d'artagnan=600", "mail.example.ru=4096", "pc-15=8192" };
        QTest::newRow("kind 2 restricted compares the destination")
            << 2 << QStringList { "mail.example.ru" } << QStringList { "mail.example.ru=4096" };
        QTest::newRow("kind 3 restricted compares the destination")
            << 3 << QStringList { "pc-15" } << QStringList { "pc-15=7168" };
    }

    void rowCondition()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, users);
        QFETCH(QStringList, rows);

        for (const QString& engine : engines()) {
            Fixture f(engine);
            const QString day = QStringLiteral("2006-06-26 12:00:00");
            const Traffic records[] = {
                { day, "192.168.1.15", "10.1.1.1", 1024, 2048 },
                { day, "pc-15", "mail.example.ru", 3072, 4096 },
                { day, "mail.example.ru", "ns1.2x.ru", 5120, 6144 },
                { day, "ns1.2x.ru", "pc-15", 7168, 8192 },
                { day, "host1.example", "192.168.1.15", 100, 200 },
                { day, "10.0.0.5", "64.233.161.99", 300, 400 },
                { day, "o'brien", "d'artagnan", 500, 600 },
            };
            for (const Traffic& record : records)
                test::addTraffic(f.database, record);

            const ReportTable table = f.report("26.06.2006", "26.06.2006", kind, users);
            QCOMPARE(rowTotals(table), rows);
        }
    }

    void period_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        // The bytes counted; -1 for no row at all.
        QTest::addColumn<qint64>("bytes");

        QTest::newRow("00:00:00 of the first and 23:59:59 of the last day count")
            << "26.06.2006"
            << "30.06.2006" << qint64(6);
        QTest::newRow("one day") << "26.06.2006"
                                 << "26.06.2006" << qint64(2);
        QTest::newRow("first day after the last") << "30.06.2006"
                                                  << "26.06.2006" << qint64(-1);
    }

    void period()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(qint64, bytes);

        for (const QString& engine : engines()) {
            Fixture f(engine);
            for (const auto& [date, sent] :
                { std::pair("2006-06-25 23:59:59", 1), std::pair("2006-06-26 00:00:00", 2),
                    std::pair("2006-06-30 23:59:59", 4), std::pair("2006-07-01 00:00:00", 8) })
                test::addTraffic(f.database, { QString::fromLatin1(date), "pc-1", {}, 0, sent });

            const ReportTable table = f.report(from, to);
            QCOMPARE(table.rowCount(), bytes < 0 ? 0 : 1);
            if (bytes >= 0)
                QCOMPARE(table.rows().first().totalBytes, bytes);
        }
    }

    void dayColumnsInCalendarOrder_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QStringList>("days");

        QTest::newRow("across a month end")
            << "28.06.2006"
            << "02.07.2006"
            << QStringList { "28.06.2006", "29.06.2006", "30.06.2006", "01.07.2006", "02.07.2006" };
        QTest::newRow("across New Year")
            << "30.12.2006"
            << "02.01.2007"
            << QStringList { "30.12.2006", "31.12.2006", "01.01.2007", "02.01.2007" };
    }

    void dayColumnsInCalendarOrder()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QStringList, days);

        Fixture f;
        QDate day = *parseReportDate(to);
        // Stored latest first, so no order of storing can pass for the calendar's.
        for (; day >= *parseReportDate(from); day = day.addDays(-1))
            test::addTraffic(f.database,
                { day.toString(QStringLiteral("yyyy-MM-dd 10:00:00")), "pc-1", {}, 0, 1024 });

        const ReportTable table = f.report(from, to);
        QCOMPARE(table.headings(), QStringList({ "Пользователь", "Итого" }) + days);
    }

    // Days without any traffic have no column; a user without traffic on a day that
    // has a column gets an empty cell; the total is the sum of the cells.
    void cellsAndTotals()
    {
        Fixture f;
        const Traffic records[] = {
            { "2006-06-26 09:00:00", "alpha", {}, 0, 1024 },
            { "2006-06-26 18:00:00", "alpha", {}, 0, 512 },
            { "2006-06-29 10:00:00", "alpha", {}, 0, 2048 },
            { "2006-06-27 10:00:00", "beta", {}, 0, 3 },
            { "2006-06-27 11:00:00", "Beta", {}, 0, 1 },
        };
        for (const Traffic& record : records)
            test::addTraffic(f.database, record);

        const ReportTable table = f.report("26.06.2006", "02.07.2006");
        QCOMPARE(table.headings(),
            QStringList({ "Пользователь", "Итого", "26.06.2006", "27.06.2006", "29.06.2006" }));
        QCOMPARE(table.rowCount(), 2);
        QCOMPARE(table.value(0, 0), QVariant(QStringLiteral("alpha")));
        QCOMPARE(table.value(0, 1), QVariant(3.5));
        QCOMPARE(table.value(0, 2), QVariant(1.5));
        QCOMPARE(table.value(0, 3), QVariant());
        QCOMPARE(table.value(0, 4), QVariant(2.0));
        // Rows that differ only in letter case are one user, as the database compares them.
        QCOMPARE(table.value(1, 0).toString().toLower(), QStringLiteral("beta"));
        QCOMPARE(table.value(1, 1), QVariant(4 / 1024.0));
        QCOMPARE(table.value(1, 2), QVariant());
        QCOMPARE(table.value(1, 3), QVariant(4 / 1024.0));
        for (qsizetype row = 0; row < table.rowCount(); ++row) {
            double sum = 0;
            for (int column = 2; column < table.columnCount(); ++column)
                sum += table.value(row, column).toDouble();
            QCOMPARE(table.value(row, 1).toDouble(), sum);
        }
    }

    // Values that differ only in letter case are one user in every script, as Latin
    // ones are: the one row of all spellings, in order among the others, its days summed.
    void spellingsOfOneNameAreOneUser_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("users");
        QTest::addColumn<QStringList>("rows");
        const QStringList none;
        QTest::newRow("unrestricted")
            << 0 << none
            << QStringList { "Pc-1=11 (5,6)", "СКЛАД=7168 (3072,4096)", "Сон=100 (100,)" };
        QTest::newRow("restricted, Latin and Cyrillic together")
            << 0 << QStringList { "сон", "PC-1" }
            << QStringList { "Pc-1=11 (5,6)", "Сон=100 (100,)" };
        QTest::newRow("restricted to one spelling")
            << 0 << QStringList { "склад" } << QStringList { "СКЛАД=7168 (3072,4096)" };
        QTest::newRow("restricted, by destination")
            << 3 << QStringList { "Ёж", "сОН" } << QStringList { "СОН=16 (,16)", "ЁЖ=9 (9,)" };
    }
    void spellingsOfOneNameAreOneUser()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, users);
        QFETCH(QStringList, rows);

        for (const QString& engine : engines())
            QCOMPARE(spellings(engine, kind, users), rows);
    }

    static QStringList spellings(const QString& engine, int kind, const QStringList& users)
    {
        Fixture f(engine);
        // In the columns' own order "Склад" < "Сон" < "склад": apart without folding.
        const Traffic records[] = {
            { "2006-06-26 09:00:00", "Склад", "ёж", 8, 1024 },
            { "2006-06-26 10:00:00", "склад", "ЁЖ", 1, 2048 },
            { "2006-06-27 10:00:00", "СКЛАД", "СОН", 16, 4096 },
            { "2006-06-26 11:00:00", "Сон", "x.example", 0, 100 },
            { "2006-06-26 12:00:00", "Pc-1", "x.example", 0, 5 },
            { "2006-06-27 12:00:00", "pc-1", "x.example", 0, 6 },
        };
        for (const Traffic& record : records)
            test::addTraffic(f.database, record);

        const ReportTable table = f.report("26.06.2006", "27.06.2006", kind, users);
        QStringList found;
        for (const ReportTable::Row& row : table.rows()) {
            QStringList cells;
            for (const auto& bytes : row.dayBytes)
                cells << (bytes ? QString::number(*bytes) : QString());
            found << QStringLiteral("%1=%2 (%3)")
                         .arg(row.user, QString::number(row.totalBytes), cells.join(u','));
        }
        return found;
    }

    // Records of every kind a report meets (spellings of one name in two scripts,
    // numeric addresses, days at either end of the period, records another program
    // wrote in a shape of its own), random periods, kinds and chosen users: the
    // summaries give the very table the records give.
    void summariesGiveTheRecordsReport()
    {
        Fixture f;
        QRandomGenerator random(20061226);
        const QStringList names { "pc-1", "PC-1", "Pc-1", "склад", "Склад", "СКЛАД", "ёж",
            "192.168.1.15", "ns1.2x.ru", "o'brien", "" };
        const auto pick
            = [&](const QStringList& from) { return from[int(random.bounded(from.size()))]; };
        {
            Transaction transaction(f.database);
            for (int i = 0; i < 3000; ++i) {
                const QDate day = QDate(2006, 6, 20).addDays(random.bounded(20));
                const QString time = random.bounded(3) == 0 ? QStringLiteral("00:00:00")
                    : random.bounded(2) == 0                ? QStringLiteral("23:59:59")
                                                            : QStringLiteral("12:34:56");
                test::addTraffic(f.database,
                    { day.toString(QStringLiteral("yyyy-MM-dd ")) + time, pick(names), pick(names),
                        qint64(random.bounded(1 << 30)) * 1000, qint64(random.bounded(100000)) });
            }
            transaction.commit();
        }
        const auto compareRandomReports = [&] {
            for (int i = 0; i < 60; ++i) {
                const QDate first = QDate(2006, 6, 18).addDays(random.bounded(24));
                const QDate last = first.addDays(random.bounded(-2, 12));
                QStringList users;
                if (random.bounded(2) == 0)
                    for (int u = int(random.bounded(4)); u > 0; --u)
                        users << pick(names).toUpper();
                const ReportParameters parameters { { first, last }, int(random.bounded(4)),
                    users };
                f.compareWithRecords(runReportQuery(f.database, parameters), parameters);
                if (QTest::currentTestFailed())
                    return;
            }
        };
        compareRandomReports();
        // The summaries are what was read: one made wrong by hand shows in the report.
        const ReportParameters june { { QDate(2006, 6, 20), QDate(2006, 6, 30) }, 0, {} };
        f.database.runScript("update SourceDay set termsent = termsent + 1024");
        QVERIFY(Fixture::cellTexts(runReportQuery(f.database, june))
            != Fixture::cellTexts(runReportQuery(f.database, june, ReportRead::Records)));
        rebuildDaySummaries(f.database);
        // Another program's records in shapes of their own, inside the periods.
        f.database.runScript(
            "insert into Statistic (date, connsrcip, conndestip, origsent, termsent) values "
            "('2006-06-25 10:00', 'pc-1', 'ёж', 1, 2), ('2006-06-26 12:00:00', NULL, 'pc-1', 3, 4),"
            "('2006-06-27 12:00:00', 'pc-1', 'склад', 1.5, 2), ('2006-06-28 24:00:00', 'ёж', 'x', "
            "5, 6)");
        compareRandomReports();
    }

    // The records' sums in a hash table against SQLite's GROUP BY over the same
    // records: the same groups in the same order, each under the same spelling, with
    // the same sums, in the report and below it; a record that the sums in code would
    // not add up as sum() does makes the report leave the grouping to SQLite.
    void sumsInCodeGiveTheGroupedSql_data()
    {
        QTest::addColumn<QString>("records");
        QTest::addColumn<bool>("inCode");
        QTest::newRow("duplicates and letter case in two scripts")
            << "('2006-06-26 09:00:00', 'pc-1', 'Склад', 5), ('2006-06-26 10:00:00', 'pc-1', "
               "'склад', 5), ('2006-06-26 11:00:00', 'PC-1', 'СКЛАД', 7), ('2006-06-27 "
               "09:00:00', 'Pc-1', 'ёж', 8), ('2006-06-27 10:00:00', 'pc-10', 'Ёж', 1), "
               "('2006-06-27 11:00:00', 'pc_1', 'ЁЖ', 2), ('2006-06-26 12:00:00', 'Склад', "
               "'pc-1', 3), ('2006-06-27 12:00:00', 'склад', 'PC-1', 4), ('2006-06-27 13:00:00', "
               "'Ёж', 'pc_1', 6), ('2006-06-26 13:00:00', 'ёж', 'Pc-1', 9)"
            << true;
        QTest::newRow("byte counts that are NULL, negative or at the limit")
            << "('2006-06-26 09:00:00', 'alpha', 'beta', NULL), ('2006-06-26 10:00:00', 'alpha', "
               "'beta', NULL), ('2006-06-27 09:00:00', 'alpha', 'beta', NULL), ('2006-06-27 "
               "10:00:00', 'ALPHA', 'Beta', 4), ('2006-06-26 11:00:00', 'beta', 'alpha', -5), "
               "('2006-06-26 12:00:00', 'beta', 'alpha', 9223372036854775806), ('2006-06-26 "
               "13:00:00', 'Beta', 'Alpha', 6)"
            << true;
        QTest::newRow("day bounds and dates of another program")
            << "('2006-06-25 23:59:59', 'alpha', 'beta', 1), ('2006-06-26 00:00:00', 'alpha', "
               "'beta', 2), ('2006-06-27 23:59:59', 'alpha', 'beta', 4), ('2006-06-28 00:00:00', "
               "'alpha', 'beta', 8), ('2006-06-26', 'alpha', 'beta', 16), ('2006-06-26T10:00', "
               "'alpha', 'beta', 32), ('2006-06-27', 'alpha', 'beta', 64), (NULL, 'alpha', "
               "'beta', 128), ('2006-06-26 10:00:00', NULL, NULL, 256), ('2006-06-26 11:00:00', "
               "'192.168.1.15', '10.0.0.1', 512)"
            << true;
        QTest::newRow("a row value given as a number, which the column keeps as text")
            << "('2006-06-26 09:00:00', 5, 5, 1), ('2006-06-26 10:00:00', '5', '5', 2)" << true;
        QTest::newRow("a row value that is a blob")
            << "('2006-06-26 09:00:00', X'706331', X'706331', 1), ('2006-06-26 10:00:00', "
               "'PC1', 'PC1', 2)"
            << false;
        QTest::newRow("a row value holding a NUL byte")
            << "('2006-06-26 09:00:00', 'pc' || char(0) || 'a', 'pc' || char(0) || 'a', 1), "
               "('2006-06-26 10:00:00', 'pc' || char(0) || 'b', 'pc' || char(0) || 'b', 2)"
            << false;
        QTest::newRow("a byte count that is a fraction")
            << "('2006-06-26 09:00:00', 'alpha', 'beta', 1.5), ('2006-06-26 10:00:00', 'alpha', "
               "'beta', 2)"
            << false;
        QTest::newRow("a byte count that is a text")
            << "('2006-06-26 09:00:00', 'alpha', 'beta', 'many'), ('2006-06-26 10:00:00', "
               "'alpha', 'beta', 2)"
            << false;
        QTest::newRow("a sum past 64 bits")
            << "('2006-06-26 09:00:00', 'alpha', 'beta', 9223372036854775807), ('2006-06-26 "
               "10:00:00', 'ALPHA', 'beta', 1)"
            << false;
    }
    void sumsInCodeGiveTheGroupedSql()
    {
        QFETCH(QString, records);
        QFETCH(bool, inCode);

        Fixture f;
        f.database.runScript("insert into Statistic (date, connsrcip, conndestip, termsent) values "
            + records.toStdString());
        // The groups themselves, before the report joins spellings in other scripts.
        const std::string where = " FROM Statistic WHERE date BETWEEN '2006-06-26 00:00:00' AND "
                                  "'2006-06-27 23:59:59' AND connsrcip NOT LIKE '%[0-9].[0-9]%'";
        Statement ungrouped = f.database.prepare(
            "SELECT connsrcip COLLATE BINARY, substr(date, 1, 10), termsent" + where);
        const std::optional<std::vector<ReportGroup>> summed = sumGroupsInCode(ungrouped);
        QCOMPARE(summed.has_value(), inCode);
        if (summed) {
            Statement grouped = f.database.prepare(
                "SELECT min(connsrcip COLLATE BINARY), substr(date, 1, 10) AS d, sum(termsent)"
                + where + " GROUP BY connsrcip, d ORDER BY connsrcip, d");
            const auto texts = [](const std::vector<ReportGroup>& groups) {
                QStringList list;
                for (const ReportGroup& group : groups)
                    list << group.user + u'|' + group.day + u'|'
                            + (group.bytes ? QString::number(*group.bytes) : QStringLiteral("-"));
                return list;
            };
            QCOMPARE(texts(*summed), texts(readGroups(grouped)));
        }

        // The reports of every kind, unrestricted and for chosen users.
        const auto cells = [&](const ReportParameters& parameters, ReportRead read) {
            try {
                return Fixture::cellTexts(runReportQuery(f.database, parameters, read));
            } catch (const AppError& error) {
                return QStringList { QStringLiteral("failed: ") + error.message() };
            }
        };
        for (int kind = 0; kind < 4; ++kind) {
            for (const QStringList& users : { QStringList {},
                     QStringList { QStringLiteral("PC-1"), QStringLiteral("склад"),
                         QStringLiteral("alpha"), QStringLiteral("5"), QStringLiteral("PC1") } }) {
                const ReportParameters parameters { { QDate(2006, 6, 26), QDate(2006, 6, 27) },
                    kind, users };
                QCOMPARE(cells(parameters, ReportRead::Records),
                    cells(parameters, ReportRead::RecordsGroupedBySql));
            }
        }
    }

    // A base that a build with summaries has not opened for writing yet (a report from
    // cron before the window's first start) is reported from its records.
    // Byte counts past anything the import takes, as another program may store them: a
    // sum that 64 bits cannot hold fails on either engine, however the report reads it
    // (the day summaries, the records summed here or grouped by the engine), and never
    // shows a figure that wrapped round; a large sum that fits (above 32 bits, just under
    // 2^53) is the same exact figure on both.
    void byteSumsPastSixtyFourBitsFail_data()
    {
        QTest::addColumn<QString>("engine");
        // alpha's byte counts, each on 26.06.2006 or, with twoDays, the last on the 27th.
        QTest::addColumn<QList<qint64>>("bytes");
        QTest::addColumn<bool>("twoDays");
        // The cells' exact bytes; empty where the report must fail.
        QTest::addColumn<QStringList>("cells");
        constexpr qint64 largest = std::numeric_limits<qint64>::max();
        constexpr qint64 smallest = std::numeric_limits<qint64>::min();
        QList<qint64> justUnder53Bits(9, 1'000'000'000'000'000);
        justUnder53Bits << 7'199'254'740'991;
        for (const QString& engine : engines()) {
            const QByteArray on = " on " + engine.toUtf8();
            QTest::newRow(("two 64-bit maxima on one day" + on).constData())
                << engine << QList<qint64> { largest, largest } << false << QStringList();
            QTest::newRow(("days that fit, a total that does not" + on).constData())
                << engine << QList<qint64> { largest, 1 } << true << QStringList();
            QTest::newRow(("two 64-bit minima on one day" + on).constData())
                << engine << QList<qint64> { smallest, smallest } << false << QStringList();
            QTest::newRow(("a sum just under 2^53" + on).constData())
                << engine << justUnder53Bits << false
                << QStringList { "Пользователь", "Итого", "26.06.2006",
                       "alpha|9007199254740991|9007199254740991" };
        }
    }
    void byteSumsPastSixtyFourBitsFail()
    {
        QFETCH(QString, engine);
        QFETCH(QList<qint64>, bytes);
        QFETCH(bool, twoDays);
        QFETCH(QStringList, cells);

        Fixture f(engine);
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            const bool later = twoDays && i + 1 == bytes.size();
            test::addTraffic(f.database,
                { later ? "2006-06-27 10:00:00" : "2006-06-26 09:00:00", "alpha", {}, bytes[i],
                    bytes[i] });
        }
        const ReportParameters june { { QDate(2006, 6, 1), QDate(2006, 6, 30) }, 0, {} };
        for (const ReportRead read :
            { ReportRead::Best, ReportRead::Records, ReportRead::RecordsGroupedBySql }) {
            try {
                const ReportTable table = runReportQuery(f.database, june, read);
                QCOMPARE(Fixture::cellTexts(table), cells);
            } catch (const AppError& error) {
                // Ours, or SQLite's where its sum() over the records fails.
                QVERIFY2(cells.isEmpty(), qPrintable(error.message()));
                QVERIFY2(error.message() == byteSumTooLargeText()
                        || error.message() == QLatin1String("integer overflow"),
                    qPrintable(error.message()));
            }
        }
    }

    void baseWithoutSummariesIsReadFromItsRecords()
    {
        Fixture f;
        test::addTraffic(f.database, { "2006-06-26 09:00:00", "alpha", {}, 0, 1024 });
        dropDaySummaries(f.database);
        f.database.runScript("PRAGMA user_version = 3");
        QCOMPARE(rowTotals(f.report("26.06.2006", "26.06.2006")), QStringList { "alpha=1024" });
    }

    void emptyPeriodHasTheTwoColumnsOnly()
    {
        Fixture f;
        test::addTraffic(f.database, { "2006-06-26 09:00:00", "alpha", {}, 0, 1024 });
        const ReportTable table = f.report("01.07.2006", "31.07.2006");
        QCOMPARE(table.rowCount(), 0);
        QCOMPARE(table.headings(), QStringList({ "Пользователь", "Итого" }));
        QCOMPARE(reportCsv(table), QStringLiteral("Пользователь,Итого\r\n"));
    }

    void csv()
    {
        Fixture f;
        const Traffic records[] = {
            { "2006-06-26 09:00:00", "pc,\"one\"", {}, 0, 2048 * 1024 + 410 },
            { "2006-06-27 09:00:00", "pc-2", {}, 0, 1024 },
        };
        for (const Traffic& record : records)
            test::addTraffic(f.database, record);
        QCOMPARE(reportCsv(f.report("26.06.2006", "27.06.2006")),
            QStringLiteral("Пользователь,Итого,26.06.2006,27.06.2006\r\n"
                           "\"pc,\"\"one\"\"\",2048.40,2048.40,\r\n"
                           "pc-2,1.00,,1.00\r\n"));
    }

    void stopEndsTheQuery_data()
    {
        QTest::addColumn<int>("looksBeforeStop");
        QTest::newRow("asked before the query") << 0;
        QTest::newRow("asked while SQLite sums") << 2;
    }

    // The report's job, on a connection of its own, gives the query's report; asked to
    // stop, it ends inside SQLite's summing and leaves the file free for a writer.
    void stopEndsTheQuery()
    {
        QFETCH(int, looksBeforeStop);
        Fixture f;
        {
            Transaction transaction(f.database);
            for (int i = 0; i < 5000; ++i)
                test::addTraffic(f.database,
                    { QStringLiteral("2006-06-%1 09:00:00").arg(1 + i % 30, 2, 10, QChar(u'0')),
                        QStringLiteral("pc-%1").arg(i % 50), {}, 0, 1024 });
            // A date without seconds is not summarised, so the report reads the records:
            // the long query this is about.
            test::addTraffic(f.database, { "2006-06-15 09:00", "pc-1", {}, 0, 1024 });
            transaction.commit();
        }
        const StoreLocation file = StoreLocation::file(f.folder.file(QStringLiteral("base.mdb")));
        const ReportParameters june { { QDate(2006, 6, 1), QDate(2006, 6, 30) }, 0, {} };

        StopAfterLooks never(INT_MAX);
        const ReportTable whole = runReportJob(file, june, never);
        QCOMPARE(whole.rowCount(), 50);
        QCOMPARE(rowTotals(whole), rowTotals(runReportQuery(f.database, june)));
        QVERIFY2(never.looks() > looksBeforeStop + 2, "the query looks at the request itself");

        StopAfterLooks control(looksBeforeStop);
        QVERIFY_THROWS_EXCEPTION(JobStopped, runReportJob(file, june, control));
        // Ended at the look that said stop (and one more that tells a stop from a failure).
        QVERIFY(control.looks() <= looksBeforeStop + 2);
        // A read lock left behind would keep this commit waiting, then failing.
        test::addTraffic(f.database, { "2006-06-30 10:00:00", "pc-1", {}, 0, 1 });
    }

    // On a server the stop reaches the statement itself: a report whose query waits (here
    // for a lock another desktop holds on the month; a long scan alike) ends as stopped
    // soon after another thread asks, and the next report reads the month whole.
    void stopEndsAServerReport()
    {
        if (!engines().contains(QStringLiteral("postgres")))
            QSKIP("VIREL_TEST_POSTGRES names no test server");
        Fixture f(QStringLiteral("postgres"));
        ensureMonthPartition(f.database.serverConnection(), QStringLiteral("2006-06"));
        test::addTraffic(f.database, { "2006-06-26 09:00:00", "pc-1", {}, 0, 1024 });
        Database other = Database::connect(f.database.location());
        other.runScript("BEGIN; LOCK TABLE statistic_2006_06 IN ACCESS EXCLUSIVE MODE");

        class StoppedLater : public JobControl {
        public:
            void progress(const QString&) override { }
            bool stopRequested() const override { return m_stop; }
            std::atomic<bool> m_stop { false };
        } control;
        std::atomic<bool> ended { false };
        std::thread stopper([&control, &ended, &other] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            control.m_stop = true;
            // Should the stop not reach the statement, the lock is let go in the end, so
            // the report ends (and the test fails) instead of waiting for good.
            for (int i = 0; i < 3000 && !ended; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (!ended)
                other.runScript("COMMIT");
        });
        const ReportParameters june { { QDate(2006, 6, 1), QDate(2006, 6, 30) }, 0, {} };
        const auto report = [&] {
            const auto done = qScopeGuard([&ended] { ended = true; });
            return runReportJob(f.database.location(), june, control);
        };
        QVERIFY_THROWS_EXCEPTION(JobStopped, report());
        stopper.join();

        if (other.serverConnection().inTransaction())
            other.runScript("COMMIT");
        control.m_stop = false;
        QCOMPARE(runReportJob(f.database.location(), june, control).rowCount(), 1);
    }

    void userNames_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("list");

        const QString separator = userNamesSeparator();
        QTest::newRow("no names") << QStringList {} << QStringList {};
        QTest::newRow("one name without a full stop")
            << QStringList { "mail.example.ru", "pc-1", "host-12.isp.ru", "192.168.0.1" }
            << QStringList { "pc-1", separator, "mail.example.ru", "pc-1" };
        QTest::newRow("no name free of full stops: nothing, not even the second group")
            << QStringList { "mail.example.ru", "192.168.0.1" } << QStringList {};
        QTest::newRow("spellings of a name are one, in every script")
            << QStringList { "склад", "Сон", "СКЛАД", "Склад", "Pc-1", "pc-1" }
            << QStringList { "Pc-1", "СКЛАД", "Сон", separator, "Pc-1", "СКЛАД", "Сон" };
        QTest::newRow("names grouped and sorted")
            << QStringList { "pc-2", "pc-1", "pc-2", "x.1y", "a1.b", "www.example.com" }
            << QStringList { "pc-1", "pc-2", separator, "pc-1", "pc-2", "www.example.com" };
    }

    void userNames()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, list);

        for (const QString& engine : engines()) {
            Fixture f(engine);
            for (const QString& name : names)
                test::addName(f.database, QStringLiteral("10.0.0.1"), name);
            QCOMPARE(loadUserNames(f.database), list);
        }
    }
};

QTEST_GUILESS_MAIN(TestReportQuery)
#include "tst_reportquery.moc"
