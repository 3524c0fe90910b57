/*
 * Tests a refresh of the traffic grid, from the typed filter to the rows, totals and clipboard
 * text it produces. A filter becomes a query, the browser runs it on a store, and the tests read
 * record keys back through the model or compare the totals. The tests of selection, order and
 * totals share the records that initTestCase puts into an SQLite file and, where a test server is
 * named, into PostgreSQL; tests that need other data build a store of their own. Further tests
 * look at the statements themselves, through query plans, counted round trips and the sqlite3
 * tool.
 */
#include "browser/FilterInputError.h"
#include "browser/ResultModel.h"
#include "browser/TrafficBrowser.h"
#include "browser/TrafficQuery.h"
#include "browser/TrafficRowSource.h"
#include "core/AppError.h"
#include "core/BackgroundJob.h"
#include "core/KilobyteFormat.h"
#include "core/TrafficFilter.h"
#include "store/Database.h"
#include "store/QueryPlan.h"
#include "store/ResultSet.h"
#include "store/Schema.h"
#include "store/Transaction.h"
#include "store/server/ServerSchema.h"

#include "ScratchServer.h"
#include "ScriptedPlatform.h"
#include "ServerMessages.h"
#include "ShownCell.h"
#include "StatementsRun.h"

#include <QLocale>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>

using namespace virel;

namespace {

using Ids = QList<qint64>;
using Change = std::function<void(TrafficFilter&)>;

// The panel as it starts: the two default days, every box at the placeholder.
TrafficFilter defaultFilter()
{
    TrafficFilter filter = TrafficFilter();
    // The placeholder sets no condition on an address. An emptied box is a different filter: it
    // leaves out record 11, which has no source.
    filter.ipDes = TrafficFilter::anyValue();
    filter.ipSrc = TrafficFilter::anyValue();
    return filter;
}

// One row of the shared test data. The key also fixes the byte counts, since initTestCase stores
// id * 1024 and id * 512, so a total tells which keys went into it.
struct Record {
    qint64 id;
    const char* date;
    const char* conn;
    const char* recvIf;
    const char* srcIp; // nullptr for a record without a source
    qint64 srcPort;
    const char* destIp;
    qint64 destPort;
    const char* rule;
};

// Each record is there for one edge of the filters; the default period holds
// 2, 3, 4, 5, 7, 10 and 11.
const Record kRecords[] = {
    { 1, "2006-06-25 23:59:59", "open", "lan", "192.168.1.1", 1000, "10.0.0.1", 80, "Allow_all" },
    { 2, "2006-06-26 00:00:00", "open", "LAN", "192.168.1.1", 1001, "10.0.0.1", 80, "Allow_all" },
    { 3, "2006-06-26 12:00:00", "close", "lan", "192.168.1.10", 1002, "mail.example.com", 25,
        "Allow_mail" },
    { 4, "2006-06-27 08:00:00", "open", "лан", "192.168.2.5", 1003, "MAIL.other.org", 25,
        "O'Brien rule" },
    { 5, "2006-06-27 23:59:59", "close", "lan", "192.168.1.199", 80, "10.0.0.2", 443, "Drop" },
    { 6, "2006-06-28 00:00:00", "open", "lan", "192.168.1.1", 1004, "10.0.0.1", 80, "Allow_all" },
    { 7, "2006-06-26 10:00:00", "open", "lan", "Почта.офис", 5000, "o'neil.net", 8080,
        "Allow_all" },
    { 8, "2006-02-01 10:00:00", "open", "lan", "192.168.1.1", 1005, "10.0.0.1", 80, "Allow_all" },
    { 9, "2006-01-02 10:00:00", "open", "lan", "192.168.1.1", 1006, "10.0.0.1", 80, "Allow_all" },
    { 10, "2006-06-26 11:00:00", "open", "lan", "192.168.10.5", 6000, "10.0.0.3", 53, "Allow_dns" },
    { 11, "2006-06-27 12:00:00", "close", "lan", nullptr, 7000, "10.0.0.4", 53, "Allow_dns" },
};

// The literals are UTF-8 because some names are Cyrillic. A null pointer becomes an invalid
// QVariant, which is how record 11 is stored without a source.
QVariant text(const char* utf8)
{
    return utf8 ? QVariant(QString::fromUtf8(utf8)) : QVariant();
}

// The keys of the rows a query pasted into the sqlite3 tool prints, and what it says on
// its error channel (the tool's "Error: ..." when the query cannot run there).
struct Pasted {
    Ids ids;
    QByteArray errors;
};

// Runs the query in the real tool on the same file, opened read-only. A tool that does not start
// or finish is reported through the errors field, so a caller must compare that field before it
// relies on the keys.
Pasted pasteIntoSqlite3(const QString& tool, const QString& dbPath, const QString& query)
{
    QProcess sqlite;
    sqlite.start(tool, { QStringLiteral("-readonly"), dbPath });
    if (!sqlite.waitForStarted())
        return { {}, QByteArrayLiteral("the sqlite3 tool did not start") };
    sqlite.write((query + QStringLiteral(";\n")).toUtf8());
    // The end of its input is what makes the tool exit. With the channel left open it would go on
    // waiting for statements, and the wait below would run into its timeout.
    sqlite.closeWriteChannel();
    if (!sqlite.waitForFinished())
        return { {}, QByteArrayLiteral("the sqlite3 tool did not finish") };
    Pasted pasted { {}, sqlite.readAllStandardError() };
    // The tool prints a row per line with its columns parted by '|', so the text before the first
    // bar is the key. The output ends in a newline, which leaves an empty last piece to skip.
    for (const QByteArray& line : sqlite.readAllStandardOutput().split('\n'))
        if (!line.isEmpty())
            pasted.ids << line.left(line.indexOf('|')).toLongLong();
    return pasted;
}

} // namespace

class TestTrafficQuery : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void selects_data();
    void selects();
    void orders_data();
    void orders();
    void totals();
    void byteSumsPastSixtyFourBitsFail_data();
    void byteSumsPastSixtyFourBitsFail();
    void badInput_data();
    void badInput();
    void periodAndPrefixUseIndexes_data();
    void periodAndPrefixUseIndexes();
    void clipboardSelectsTheSameInSqlite3_data();
    void clipboardSelectsTheSameInSqlite3();
    void sortsNamesOfEveryScriptWithCaseIgnored();
    void rowsStayThoseOfTheRefreshWhileRecordsChange_data();
    void rowsStayThoseOfTheRefreshWhileRecordsChange();
    void aServerGivesAPageOfRowsInOneRoundTrip();
    void aRefreshAskedToStopEndsInItsTotals();
    void aServerSearchesAPrefixThroughTheAddressIndex_data();
    void aServerSearchesAPrefixThroughTheAddressIndex();
    void totalsOfTheSummariesAreThoseOfTheRecords();
    void boxTakingAnyAddressNeedsNoPattern_data();
    void boxTakingAnyAddressNeedsNoPattern();

private:
    // Shorthand for the shared file database. The overload that takes a database is used for the
    // server store.
    Ids refreshedIds(const TrafficFilter& filter) { return refreshedIds(m_db, filter); }
    Ids refreshedIds(Database& db, const TrafficFilter& filter);

    // Members are destroyed in reverse order, so the databases go before the directory that holds
    // their files, and the server's connection before the server. Keep the declarations in this
    // order.
    QTemporaryDir m_dir;
    Database m_db;
    std::unique_ptr<test::ScratchServer> m_server;
    // The same records on the test server, where one is named (else not open).
    Database m_serverDb;
    // Stands in for the desktop. The browsers built here share it, so its clipboard holds the
    // query text of the latest refresh.
    test::ScriptedPlatform m_platform;
};

// Qt Test runs this once before the other slots. Both stores get the same records under the same
// keys, so one list of expected keys serves for both.
void TestTrafficQuery::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_db = Database::open(
        m_dir.filePath(QStringLiteral("base.mdb")), Database::OpenMode::CreateIfMissing);
    createSchema(m_db);
    m_server = std::make_unique<test::ScratchServer>();
    // Without a test server m_serverDb stays closed. The shared tests check isOpen() and then
    // compare the file database alone.
    if (m_server->isOpen())
        m_serverDb = openStore(StoreLocation::server(m_server->address()),
            m_dir.filePath(QStringLiteral("empty.mdb")));
    for (const Record& r : kRecords) {
        // Sent bytes of a kilobyte (outgoing) and half a kilobyte (incoming) per key.
        for (Database* db : { &m_db, &m_serverDb }) {
            if (!db->isOpen())
                continue;
            // The outgoing interface is 'wan' in each record, which is why the filter on "WAN"
            // selects the whole period. The key is written explicitly and not left to the store,
            // since the expected lists name records by it.
            db->execute("INSERT INTO Statistic (id, date, conn, connipproto, connrecvif, connsrcip,"
                        " connsrcport, conndestif, conndestip, conndestport, origsent, termsent,"
                        " rule) VALUES (?, ?, ?, 'tcp', ?, ?, ?, 'wan', ?, ?, ?, ?, ?)",
                { r.id, text(r.date), text(r.conn), text(r.recvIf), text(r.srcIp), r.srcPort,
                    text(r.destIp), r.destPort, r.id * 1024, r.id * 512, text(r.rule) });
        }
    }
}

// Refreshes a new browser, so no rows of an earlier filter can remain, and reads column 0 of every
// row as a number. The keys come back in the grid's order; a caller that tests only the selection
// has to sort them.
Ids TestTrafficQuery::refreshedIds(Database& db, const TrafficFilter& filter)
{
    TrafficBrowser browser(m_platform);
    browser.refresh(db, filter);
    Ids ids;
    ResultModel& model = browser.model();
    for (int row = 0; row < model.rowCount(); ++row)
        ids << test::shownCell(model, row, 0, Qt::EditRole).toLongLong();
    return ids;
}

// Each row changes the default filter and names the keys it should select. The lists must be
// ascending, because selects() sorts what it found before it compares.
void TestTrafficQuery::selects_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<Ids>("ids");
    const Ids period { 2, 3, 4, 5, 7, 10, 11 };
    const auto none = [](TrafficFilter&) {};
    QTest::newRow("every box at the placeholder: both ends of the period included")
        << Change(none) << period;
    // Record 8 is dated 1 February and record 9 is dated 2 January. Reading the month first would
    // select 9 in place of 8.
    QTest::newRow("1.2.2006 is the first of February")
        << Change([](TrafficFilter& f) { f.fromDate = f.toDate = QStringLiteral("1.2.2006"); })
        << Ids { 8 };
    QTest::newRow("date parts after the year are ignored")
        << Change([](TrafficFilter& f) { f.fromDate = QStringLiteral("26.06.2006.garbage"); })
        << period;
    // The period starts at 2006-06-26 10:00:00. Record 7, stamped with that very second, is in,
    // and record 2 at midnight is out.
    QTest::newRow("two-digit year, one-digit time parts") << Change([](TrafficFilter& f) {
        f.fromDate = QStringLiteral("26.6.06");
        f.fromTime = QStringLiteral("10:0:0");
    }) << Ids { 3, 4, 5, 7, 10, 11 };
    // Missing seconds count as 0 and blanks round the parts are dropped, so the period runs from
    // 26 June 12:00:00 to 27 June 12:00:00. Records 3 and 11 lie exactly on its two ends, and
    // record 5, late on the 27th, falls out.
    QTest::newRow("times without seconds, as a date engine reads them") << Change(
        [](TrafficFilter& f) {
            f.fromTime = QStringLiteral("12:00");
            f.toTime = QStringLiteral(" 12 : 0 ");
        }) << Ids { 3, 4, 11 };
    QTest::newRow("address prefix takes longer addresses")
        << Change([](TrafficFilter& f) { f.ipSrc = QStringLiteral("192.168.1.1"); })
        << Ids { 2, 3, 5 };
    QTest::newRow("typed % keeps its meaning")
        << Change([](TrafficFilter& f) { f.ipSrc = QStringLiteral("192.168.%.5"); })
        << Ids { 4, 10 };
    QTest::newRow("name prefix in the other case")
        << Change([](TrafficFilter& f) { f.ipDes = QStringLiteral("MaIl"); }) << Ids { 3, 4 };
    QTest::newRow("Cyrillic name prefix in capitals")
        << Change([](TrafficFilter& f) { f.ipSrc = QStringLiteral("ПОЧТА"); }) << Ids { 7 };
    QTest::newRow("a class that leaves a character out")
        << Change([](TrafficFilter& f) { f.ipSrc = QStringLiteral("192.168.[!1]"); }) << Ids { 4 };
    // The stored name is "Почта.офис". Its capital П has to fall into the lower-case range and its
    // small о into the class of a capital, so both sides of the comparison must be folded.
    QTest::newRow("a Cyrillic class ignores case")
        << Change([](TrafficFilter& f) { f.ipSrc = QStringLiteral("[п-р]ОЧТА.[О]"); }) << Ids { 7 };
    QTest::newRow("apostrophe in an address")
        << Change([](TrafficFilter& f) { f.ipDes = QStringLiteral("O'NEIL"); }) << Ids { 7 };
    QTest::newRow("apostrophe in the rule")
        << Change([](TrafficFilter& f) { f.rule = QStringLiteral("o'brien"); }) << Ids { 4 };
    // The underscore matches the one in Allow_mail as it would match any single character.
    // Allow_all and Allow_dns fail at the letter after it.
    QTest::newRow("rule prefix, _ is one character")
        << Change([](TrafficFilter& f) { f.rule = QStringLiteral("allow_m"); }) << Ids { 3 };
    // Record 11 is the only one of the period without a source, so its absence tells this filter
    // from the placeholder.
    QTest::newRow("empty box still needs a value")
        << Change([](TrafficFilter& f) { f.ipSrc.clear(); }) << Ids { 2, 3, 4, 5, 7, 10 };
    QTest::newRow("% alone still needs a value")
        << Change([](TrafficFilter& f) { f.ipSrc = QStringLiteral("%"); })
        << Ids { 2, 3, 4, 5, 7, 10 };
    // Every record has a rule, so the list is the whole period, record 11 included: a condition on
    // the rule asks nothing of the source.
    QTest::newRow("rule of % alone")
        << Change([](TrafficFilter& f) { f.rule = QStringLiteral("%"); }) << period;
    QTest::newRow("both boxes empty, as the window starts") << Change([](TrafficFilter& f) {
        f.ipSrc.clear();
        f.ipDes.clear();
    }) << Ids { 2, 3, 4, 5, 7, 10 };
    // In small letters the word is not the placeholder. It is searched for as an address, and no
    // record begins with it.
    QTest::newRow("placeholder compared with case")
        << Change([](TrafficFilter& f) { f.ipSrc = QStringLiteral("--любой--"); }) << Ids {};
    // The ports are told apart: record 2 has 80 as its destination port and stays out.
    QTest::newRow("source port") << Change([](TrafficFilter& f) {
        f.portSrc = QStringLiteral("80");
    }) << Ids { 5 };
    QTest::newRow("destination port with blanks")
        << Change([](TrafficFilter& f) { f.portDes = QStringLiteral(" 25 "); }) << Ids { 3, 4 };
    // Record 2 is stored as "LAN" and belongs to the result, while record 4 has the Cyrillic
    // "лан", which is a different name however alike it looks.
    QTest::newRow("interface in other case")
        << Change([](TrafficFilter& f) { f.interIn = QStringLiteral("lan"); })
        << Ids { 2, 3, 5, 7, 10, 11 };
    QTest::newRow("Cyrillic interface in capitals")
        << Change([](TrafficFilter& f) { f.interIn = QStringLiteral("ЛАН"); }) << Ids { 4 };
    QTest::newRow("interface is whole, not a beginning")
        << Change([](TrafficFilter& f) { f.interIn = QStringLiteral("la"); }) << Ids {};
    QTest::newRow("pattern characters are plain in an interface")
        << Change([](TrafficFilter& f) { f.interIn = QStringLiteral("l_n"); }) << Ids {};
    QTest::newRow("outgoing interface")
        << Change([](TrafficFilter& f) { f.interOut = QStringLiteral("WAN"); }) << period;
    QTest::newRow("openings") << Change([](TrafficFilter& f) { f.portStatus = 0; })
                              << Ids { 2, 4, 7, 10 };
    QTest::newRow("closings") << Change([](TrafficFilter& f) { f.portStatus = 1; })
                              << Ids { 3, 5, 11 };
    // The conditions narrow one another. Records 3 and 4 share port 25 and the source prefix, and
    // the status leaves only the opening, record 4.
    QTest::newRow("conditions together") << Change([](TrafficFilter& f) {
        f.ipSrc = QStringLiteral("192.168.");
        f.portDes = QStringLiteral("25");
        f.portStatus = 0;
    }) << Ids { 4 };
    QTest::newRow("a period with no records")
        << Change([](TrafficFilter& f) { f.fromDate = f.toDate = QStringLiteral("01.01.2001"); })
        << Ids {};
}

// The default order is by date, 2, 7, 10, 3, 4, 11, 5, so the keys are sorted first and this test
// judges the selection alone. The order is the business of orders().
void TestTrafficQuery::selects()
{
    QFETCH(Change, change);
    QFETCH(Ids, ids);
    TrafficFilter filter = defaultFilter();
    change(filter);
    Ids found = refreshedIds(filter);
    std::sort(found.begin(), found.end());
    QCOMPARE(found, ids);
    // A server store selects the same records.
    if (m_serverDb.isOpen()) {
        Ids onServer = refreshedIds(m_serverDb, filter);
        std::sort(onServer.begin(), onServer.end());
        QCOMPARE(onServer, ids);
    }
}

void TestTrafficQuery::orders_data()
{
    QTest::addColumn<QStringList>("sortList");
    QTest::addColumn<Ids>("ids");
    const Ids byDate { 2, 7, 10, 3, 4, 11, 5 };
    QTest::newRow("empty list: by date") << QStringList() << byDate;
    QTest::newRow("no valid entry: by date") << QStringList { QStringLiteral("nope") } << byDate;
    QTest::newRow("date") << QStringList { QStringLiteral("date") } << byDate;
    // Port 25 comes first with records 3 and 4, then 53 with 10 and 11; the source ports 1002
    // before 1003 and 6000 before 7000 settle the order within each pair. Records 2, 5 and 7
    // follow with 80, 443 and 8080.
    QTest::newRow("two fields in precedence") << QStringList { QStringLiteral("conndestport"),
        QStringLiteral("connsrcport") } << Ids { 3, 4, 10, 11, 2, 5, 7 };
    // The unknown entry is passed over and the sort goes on with the next one, so the result is by
    // source port, from 80 for record 5 to 7000 for record 11.
    QTest::newRow("upper case and an unknown entry") << QStringList { QStringLiteral("BOGUS"),
        QStringLiteral("CONNSRCPORT") } << Ids { 5, 2, 3, 4, 7, 10, 11 };
    QTest::newRow("entry that only upper-cases to a field: by date")
        << QStringList { QStringLiteral("connsrc\u0131port") } << byDate;
    // With case ignored, mail.example.com (record 3) comes before MAIL.other.org (record 4). A
    // comparison by character code would put the capitals first and swap them.
    QTest::newRow("text ordering ignores case") << QStringList { QStringLiteral("Conndestip"),
        QStringLiteral("DATE") } << Ids { 2, 5, 10, 11, 3, 4, 7 };
}

// The keys are compared as the grid gives them, without sorting, on the file and then on the
// server. Both engines must therefore order text alike.
void TestTrafficQuery::orders()
{
    QFETCH(QStringList, sortList);
    QFETCH(Ids, ids);
    TrafficFilter filter = defaultFilter();
    filter.sortList = sortList;
    QCOMPARE(refreshedIds(filter), ids);
    if (m_serverDb.isOpen())
        QCOMPARE(refreshedIds(m_serverDb, filter), ids);
}

void TestTrafficQuery::totals()
{
    // The totals are compared as formatted text, so the default locale is fixed for the length of
    // the test and set to C afterwards.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // A server store counts and sums the same records.
    for (Database* db : { &m_db, &m_serverDb }) {
        if (!db->isOpen())
            continue;
        TrafficBrowser browser(m_platform);
        TrafficFilter filter = defaultFilter();
        browser.refresh(*db, filter);
        // Keys 2+3+4+5+7+10+11 = 42: 42 kilobytes out, 21 in.
        QCOMPARE(browser.totals().records, 7);
        QCOMPARE(browser.totals().outgoing, QStringLiteral("42kb"));
        QCOMPARE(browser.totals().incoming, QStringLiteral("21kb"));
        // A refresh also puts its query on the clipboard. The sqlite3 tests depend on this when
        // they paste the clipboard's text.
        QCOMPARE(m_platform.clipboard, browser.queryText());

        filter.ipSrc = QStringLiteral("192.168.1");
        filter.portStatus = 1;
        browser.refresh(*db, filter);
        // Keys 3 and 5.
        QCOMPARE(browser.totals().records, 2);
        QCOMPARE(browser.totals().outgoing, QStringLiteral("8kb"));

        // A period without records still gives formatted totals, "0kb". After a refresh that fails
        // the figure is a bare "0", as badInput() expects.
        filter.fromDate = filter.toDate = QStringLiteral("01.01.2001");
        browser.refresh(*db, filter);
        QCOMPARE(browser.totals().records, 0);
        QCOMPARE(browser.totals().outgoing, QStringLiteral("0kb"));
        QCOMPARE(browser.totals().incoming, QStringLiteral("0kb"));
    }
    QLocale::setDefault(QLocale::c());
}

// Byte counts past anything the import takes, as another program may store them: totals
// that 64 bits cannot hold fail on either engine, from the day summaries or from the
// records, and never show a figure that wrapped round; a large sum that fits (above 32
// bits, just under 2^53) is the same exact figure on both.
void TestTrafficQuery::byteSumsPastSixtyFourBitsFail_data()
{
    QTest::addColumn<bool>("onServer");
    QTest::addColumn<QString>("source"); // the filter's source box: empty for the period alone
    QTest::addColumn<QList<qint64>>("bytes"); // of both counts, one record each
    QTest::addColumn<qint64>("sum"); // -1 where the refresh must fail
    constexpr qint64 largest = std::numeric_limits<qint64>::max();
    // Nine counts of 10^15 and one of 7,199,254,740,991 add up to 9,007,199,254,740,991, which is
    // 2^53 - 1, the end of the range in which a double holds every integer exactly.
    QList<qint64> justUnder53Bits(9, 1'000'000'000'000'000);
    justUnder53Bits << 7'199'254'740'991;
    for (const bool onServer : { false, true }) {
        // The empty source leaves a filter of whole days, which the day summaries can answer.
        // "alph" is a beginning of the stored 'alpha' and selects the same records, but makes the
        // refresh add up the records themselves.
        for (const QString& source : { QString(), QStringLiteral("alph") }) {
            const QByteArray name = QByteArray(onServer ? "server, " : "file, ")
                + (source.isEmpty() ? "period alone, " : "a source, ");
            QTest::newRow(name + "two 64-bit maxima")
                << onServer << source << QList<qint64> { largest, largest } << qint64(-1);
            QTest::newRow(name + "a sum just under 2^53")
                << onServer << source << justUnder53Bits << qint64(9'007'199'254'740'991);
        }
    }
}

void TestTrafficQuery::byteSumsPastSixtyFourBitsFail()
{
    QFETCH(bool, onServer);
    QFETCH(QString, source);
    QFETCH(QList<qint64>, bytes);
    QFETCH(qint64, sum);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Declared before db, so that the connection is destroyed before the server it belongs to.
    std::unique_ptr<test::ScratchServer> server;
    Database db;
    if (onServer) {
        server = std::make_unique<test::ScratchServer>();
        if (!server->isOpen())
            QSKIP("VIREL_TEST_POSTGRES names no test server");
        db = openStore(StoreLocation::server(server->address()), dir.filePath("empty.mdb"));
    } else {
        db = Database::open(dir.filePath("base.mdb"), Database::OpenMode::CreateIfMissing);
        createSchema(db);
    }
    // Each count is stored as both sent and received bytes, so one expected sum serves for both
    // totals.
    for (const qint64 count : bytes)
        db.execute("INSERT INTO Statistic (date, connsrcip, conndestip, origsent, termsent) VALUES "
                   "('2006-06-26 12:00:00', 'alpha', 'beta', ?, ?)",
            { count, count });

    TrafficBrowser browser(m_platform);
    TrafficFilter filter = defaultFilter();
    // An empty source here means that the box keeps the placeholder. Assigning the empty text
    // would ask for records that have a source, which is another filter.
    if (!source.isEmpty())
        filter.ipSrc = source;
    // A negative sum marks the rows that must fail. The refresh has to throw an AppError there,
    // not return a total.
    if (sum < 0) {
        QVERIFY_THROWS_EXCEPTION(AppError, browser.refresh(db, filter));
    } else {
        browser.refresh(db, filter);
        QCOMPARE(browser.totals().outgoing, formatBytesAsKilobytes(sum));
        QCOMPARE(browser.totals().incoming, formatBytesAsKilobytes(sum));
    }
    // Closed by hand while the directory and the server still exist.
    db.close();
}

void TestTrafficQuery::badInput_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<FilterField>("field");
    QTest::addColumn<QString>("text");
    // Builds a row from a pointer to the filter's text member, so one lambda serves for dates,
    // times and ports. The text is both what is typed and what the error must report, and the
    // change captures it by value because it runs long after this function has returned.
    const auto row = [](const char* name, QString TrafficFilter::*member, FilterField field,
                         const char* typed) {
        const QString value = QString::fromUtf8(typed);
        QTest::newRow(name) << Change([=](TrafficFilter& f) { f.*member = value; }) << field
                            << value;
    };
    row("date of two parts", &TrafficFilter::fromDate, FilterField::FromDate, "26.06");
    row("no such day", &TrafficFilter::toDate, FilterField::ToDate, "31.02.2006");
    row("letters in a date", &TrafficFilter::fromDate, FilterField::FromDate, "aa.bb.cccc");
    row("empty date", &TrafficFilter::toDate, FilterField::ToDate, "");
    row("hour out of range", &TrafficFilter::fromTime, FilterField::FromTime, "25:00:00");
    // An hour needs its minutes: "12" is refused here, while "12:00" is accepted in
    // selects_data().
    row("hour alone", &TrafficFilter::toTime, FilterField::ToTime, "12");
    row("minutes out of range", &TrafficFilter::toTime, FilterField::ToTime, "12:60");
    row("time of four parts", &TrafficFilter::fromTime, FilterField::FromTime, "12:00:00:00");
    row("time with dashes", &TrafficFilter::fromTime, FilterField::FromTime, "12-00-00");
    row("port in words", &TrafficFilter::portSrc, FilterField::PortSrc, "eighty");
    row("port with a fraction", &TrafficFilter::portDes, FilterField::PortDes, "8.5");
    // An empty port box is an error. An empty address box is not, and selects records that have an
    // address.
    row("empty port box", &TrafficFilter::portDes, FilterField::PortDes, "");
}

// A filter that cannot be read must throw an error that names the field and the text as typed, and
// must leave the grid empty.
void TestTrafficQuery::badInput()
{
    QFETCH(Change, change);
    QFETCH(FilterField, field);
    QFETCH(QString, text);
    TrafficBrowser browser(m_platform);
    // A good refresh comes first so that the grid has rows. Without them, the check for no rows at
    // the end would pass even if the failed refresh had left the model alone.
    browser.refresh(m_db, defaultFilter());
    QVERIFY(browser.model().rowCount() > 0);

    TrafficFilter filter = defaultFilter();
    change(filter);
    try {
        browser.refresh(m_db, filter);
        QFAIL("the refresh took a filter it cannot read");
    } catch (const FilterInputError& error) {
        QCOMPARE(error.field(), field);
        QCOMPARE(error.text(), text);
    }
    // The rows and totals of the good refresh must be gone, so that the grid never shows records
    // under a filter it did not read.
    QCOMPARE(browser.model().rowCount(), 0);
    QCOMPARE(browser.totals().outgoing, QStringLiteral("0"));
}

void TestTrafficQuery::periodAndPrefixUseIndexes_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<QString>("index");
    // Both dates are the default first day, 26.06.2006, and no address is given, so the date index
    // is the one to expect.
    QTest::newRow("one day") << Change([](TrafficFilter& f) { f.toDate = f.fromDate; })
                             << QStringLiteral("Statistic_date");
    // Over years of records the address narrows more than the period does.
    QTest::newRow("address prefix over years") << Change([](TrafficFilter& f) {
        f.fromDate = QStringLiteral("1.1.2000");
        f.toDate = QStringLiteral("1.1.2020");
        f.ipDes = QStringLiteral("Mail.");
        f.sortList = QStringList { QStringLiteral("conndestip") };
    }) << QStringLiteral("Statistic_conndestip");
}

// Every statement a refresh of the grid runs on the records, read and drawn at its
// start, its end and its middle, as SQLite runs it on whichever connection the grid
// opens: each that selects by the filter searches through the index and none walks the
// whole table.
void TestTrafficQuery::periodAndPrefixUseIndexes()
{
    QFETCH(Change, change);
    QFETCH(QString, index);
    TrafficFilter filter = defaultFilter();
    change(filter);

    // More records in the period than the grid reads keys for at either end, so the
    // middle of the result needs all its keys.
    QTemporaryDir dir;
    Database db = Database::open(
        dir.filePath(QStringLiteral("base.mdb")), Database::OpenMode::CreateIfMissing);
    createSchema(db);
    // The records lie 7 seconds apart from midnight of 26 June. A day has 86,400 seconds, so the
    // first 12,343 of them fall on that day, and the one-day filter still finds more than two
    // ends' worth as long as kEndRows stays small against that number.
    db.execute("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?1) "
               "INSERT INTO Statistic (date, conn, connsrcip, conndestip, origsent, termsent) "
               "SELECT strftime('%Y-%m-%d %H:%M:%S', '2006-06-26', '+' || (i * 7) || ' seconds'), "
               "'open', '192.168.1.' || (i % 200), 'mail.host' || i || '.ru', i, i FROM n",
        { qint64(3 * TrafficRowSource::kEndRows) });

    // The period's first moment, which every statement that selects by the filter binds.
    const QString periodStart
        = TrafficQuery::fromFilter(filter, SqlDialect::file()).values().first().toString();
    QStringList ran;
    {
        // The recorder lives only in this block. The EXPLAIN statements below run after it has
        // gone and so are not taken for statements of the grid.
        const test::StatementsRun statements;
        TrafficBrowser browser(m_platform);
        browser.refresh(db, filter);
        ResultModel& model = browser.model();
        QVERIFY(model.rowCount() > 2 * TrafficRowSource::kEndRows);
        // The first row, then the last, then the middle: the middle lies beyond the keys read at
        // either end, so it brings out the statement that reads all of them.
        for (const int row : { 0, model.rowCount() - 1, model.rowCount() / 2 }) {
            // The spy is set up before data() is called, because that call may start the reading
            // of rows and the signal must not be missed.
            QSignalSpy prepared(&model, &ResultModel::rowsPrepared);
            model.data(model.index(row, 0));
            if (model.isPreparingRows())
                QVERIFY(prepared.wait(30000));
            QVERIFY(!model.data(model.index(row, 0)).toString().isEmpty());
        }
        // The recorded text carries the bound values, so looking for the first moment of the
        // period picks out the statements that select by the filter. A statement run more than
        // once is kept once.
        for (const QString& sql : statements.texts())
            if (sql.contains(periodStart) && !ran.contains(sql))
                ran << sql;
    }
    // The keys of the first rows, of the last rows and of all rows, the totals unless
    // the day summaries give them, and the store's look for irregular records then.
    QVERIFY2(ran.size() >= 4, qPrintable(ran.join(u'\n')));
    for (const QString& sql : ran) {
        // The values are already part of the text, so the plan can be asked for without binding
        // anything.
        const ResultSet plan = ResultSet::query(db, "EXPLAIN QUERY PLAN " + sql.toStdString());
        QStringList steps;
        // SQLite gives the description of a plan step in the last column, after the step's
        // numbers.
        for (const QVariantList& row : plan.rows())
            steps << row.back().toString();
        const QString joined = sql + u'\n' + steps.join(u'\n');
        // Statements that read the day summaries need not use the address or date index of the
        // records. They are still held to the check below, that nothing is scanned from end to
        // end.
        if (sql.contains(QStringLiteral("FROM Statistic")))
            QVERIFY2(joined.contains(QRegularExpression(
                         QStringLiteral("SEARCH Statistic USING (COVERING )?INDEX ") + index)),
                qPrintable(joined));
        QVERIFY2(!joined.contains(QStringLiteral("SCAN ")), qPrintable(joined));
    }
}

// Each filter here must find at least one shared record, since the test refuses an empty result.
// They keep to patterns that the tool reads as the grid does: ASCII letters, % and _ without
// classes.
void TestTrafficQuery::clipboardSelectsTheSameInSqlite3_data()
{
    QTest::addColumn<Change>("change");
    QTest::newRow("period only") << Change([](TrafficFilter&) {});
    QTest::newRow("prefixes") << Change([](TrafficFilter& f) {
        f.ipSrc = QStringLiteral("192.168.%.");
        f.ipDes = QStringLiteral("mail");
    });
    QTest::newRow("apostrophe in an address")
        << Change([](TrafficFilter& f) { f.ipDes = QStringLiteral("O'Neil"); });
    QTest::newRow("apostrophe in the rule, sorted") << Change([](TrafficFilter& f) {
        f.rule = QStringLiteral("o'");
        f.sortList = QStringList { QStringLiteral("connsrcport") };
    });
    // Records 10 and 11 both go to port 53, and only 11 is a closing. "LAN" and "wan" also check
    // that the pasted text ignores case in the interfaces.
    QTest::newRow("ports, interfaces, closings") << Change([](TrafficFilter& f) {
        f.portDes = QStringLiteral("53");
        f.interIn = QStringLiteral("LAN");
        f.interOut = QStringLiteral("wan");
        f.portStatus = 1;
    });
    QTest::newRow("empty address box") << Change([](TrafficFilter& f) { f.ipSrc.clear(); });
    // Both boxes ask for an address, so record 11 drops out, in the tool as in the grid.
    QTest::newRow("% and %% in the address boxes") << Change([](TrafficFilter& f) {
        f.ipSrc = QStringLiteral("%");
        f.ipDes = QStringLiteral("%%");
    });
    QTest::newRow("sorted by names") << Change([](TrafficFilter& f) {
        f.sortList = QStringList { QStringLiteral("conndestip"), QStringLiteral("connsrcip") };
    });
}

// The clipboard text is for the sqlite3 tool: pasted there it must select the same
// records in the same order. (sqlite3's own LIKE folds only ASCII letters and knows no
// [ ] classes, so filters that rely on those differ there.)
void TestTrafficQuery::clipboardSelectsTheSameInSqlite3()
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (tool.isEmpty())
        QSKIP("the sqlite3 tool is not installed");
    QFETCH(Change, change);
    TrafficFilter filter = defaultFilter();
    change(filter);
    // This refresh also fills the clipboard that is pasted below, so it has to run first, and no
    // other refresh may come between.
    const Ids expected = refreshedIds(filter);
    QVERIFY(!expected.isEmpty());

    const Pasted pasted = pasteIntoSqlite3(tool, m_db.path(), m_platform.clipboard);
    // The error text is compared before the keys, so a query the tool cannot run shows its message
    // and not just an empty list.
    QCOMPARE(pasted.errors, QByteArray());
    QCOMPARE(pasted.ids, expected);
}

// Sorted by a name column, names that differ only in letter case sort together in every
// script, as Latin ones do (the column's own collation folds only A to Z), whether the
// grid reads its rows from the end, the beginning or the middle.
void TestTrafficQuery::sortsNamesOfEveryScriptWithCaseIgnored()
{
    QTemporaryDir dir;
    Database db = Database::open(
        dir.filePath(QStringLiteral("base.mdb")), Database::OpenMode::CreateIfMissing);
    createSchema(db);
    // Eight spellings of four names: alpha, beta, склад and сон. The Cyrillic ones differ in case
    // at the first letter, throughout or in the middle.
    const QStringList names { QStringLiteral("Склад"), QStringLiteral("beta"),
        QStringLiteral("склад"), QStringLiteral("Сон"), QStringLiteral("Beta"),
        QStringLiteral("СКЛАД"), QStringLiteral("alpha"), QStringLiteral("сОн") };
    // More records than either end of the grid holds.
    constexpr qint64 kRecords = 5000;
    // The keys expected, as pairs of the lower-case name and the key. Sorting the pairs puts equal
    // names in the order of their keys, which is the order the grid must give within a name.
    QList<std::pair<QString, qint64>> expected;
    {
        Transaction transaction(db);
        for (qint64 id = 1; id <= kRecords; ++id) {
            // 7 and 8 have no common divisor, so the keys go through all eight spellings in turn:
            // 1 takes "сОн", 2 takes "alpha", 3 takes "СКЛАД". Spellings of one name are thus
            // spread over the whole table.
            const QString name = names[(id * 7) % names.size()];
            db.execute("INSERT INTO Statistic (id, date, conn, connsrcip) VALUES"
                       " (?, '2006-06-26 12:00:00', 'open', ?)",
                { id, name });
            expected.append({ name.toLower(), id });
        }
        transaction.commit();
    }
    std::sort(expected.begin(), expected.end());

    TrafficFilter filter = defaultFilter();
    filter.sortList = QStringList { QStringLiteral("connsrcip") };
    TrafficBrowser browser(m_platform);
    browser.refresh(db, filter);
    ResultModel& model = browser.model();
    QCOMPARE(model.rowCount(), int(kRecords));
    const auto idAt
        = [&](int row) { return test::shownCell(model, row, 0, Qt::EditRole).toLongLong(); };
    // The last row is read before the first, so each end of the result is fetched on its own
    // before the loop below goes through the middle. By the pairs, row 0 is key 2 (alpha) and the
    // last row is key 4997 (сон).
    QCOMPARE(idAt(int(kRecords) - 1), expected.last().second);
    QCOMPARE(idAt(0), expected.first().second);
    Ids ids;
    Ids wanted;
    for (int row = 0; row < model.rowCount(); ++row) {
        ids << idAt(row);
        wanted << expected[row].second;
    }
    QCOMPARE(ids, wanted);
}

// Addresses are replaced by names (on the window's own connection, say) while the grid
// sorted by source is scrolled: every record of the refresh still comes exactly once,
// with its values as the refresh counted them, and the replacement is not held up.
void TestTrafficQuery::rowsStayThoseOfTheRefreshWhileRecordsChange_data()
{
    QTest::addColumn<QString>("engine");
    QTest::newRow("database file") << QStringLiteral("sqlite");
    QTest::newRow("server") << QStringLiteral("postgres");
}

// Scrolls the first 1000 rows, rewrites every address through another statement, and scrolls the
// rest. On both engines the keys must follow the order of the refresh; only on a file must the
// addresses do so too.
void TestTrafficQuery::rowsStayThoseOfTheRefreshWhileRecordsChange()
{
    QFETCH(QString, engine);
    constexpr int kRows = 6000;
    Database writer;
    test::ScratchServer server;
    if (engine == QLatin1String("sqlite")) {
        const QString path = m_dir.filePath(QStringLiteral("scrolled.mdb"));
        {
            // The schema is made on a connection of its own, which ends with this block before the
            // writer opens the file.
            Database fresh = Database::open(path, Database::OpenMode::CreateIfMissing);
            createSchema(fresh);
        }
        writer = Database::open(path);
    } else {
        if (!server.isOpen())
            QSKIP("VIREL_TEST_POSTGRES names no test server");
        writer = openStore(StoreLocation::server(server.address()), {});
    }
    writer.runScript("BEGIN");
    for (int i = 1; i <= kRows; ++i)
        writer.execute("INSERT INTO Statistic (date, conn, connsrcip, origsent, termsent) "
                       "VALUES ('2006-06-26 12:00:00', 'open', ?, 1, 1)",
            { QStringLiteral("10.0.%1.%2")
                    .arg(i / 100, 2, 10, QChar(u'0'))
                    .arg(i % 100, 2, 10, QChar(u'0')) });
    writer.runScript("COMMIT");

    TrafficFilter filter = defaultFilter();
    filter.sortList = QStringList { QStringLiteral("connsrcip") };
    TrafficBrowser browser(m_platform);
    browser.refresh(writer, filter);
    ResultModel& model = browser.model();
    QCOMPARE(model.rowCount(), kRows);
    // Counts how often each key was shown. A key missing or shown twice would mean that the rows
    // had shifted under the grid.
    QHash<qint64, int> seen;
    QString lastSource;
    const bool valuesOfTheRefresh = engine == QLatin1String("sqlite");
    // Reads the rows from "from" up to but not including "to". lastSource carries over from one
    // call to the next, so the addresses must go on rising across the update between the two
    // calls.
    const auto scroll = [&](int from, int to) {
        for (int row = from; row < to; ++row) {
            const qint64 id = test::shownCell(model, row, 0, Qt::EditRole).toLongLong();
            const QString source = test::shownCell(model, row, 5).toString();
            ++seen[id];
            // The records of the refresh in its order: by the addresses it saw, which
            // rise with the key.
            QCOMPARE(id, qint64(row + 1));
            // A file's grid also shows the values of the refresh; a server's shows each
            // record as it stands when scrolled to (its read lasts only the refresh).
            if (!valuesOfTheRefresh)
                continue;
            QVERIFY2(source.startsWith(QStringLiteral("10.0.")) && source > lastSource,
                qPrintable(QStringLiteral("row %1: %2 after %3").arg(row).arg(source, lastSource)));
            lastSource = source;
        }
    };
    scroll(0, 1000);
    // Names in the reverse order of the addresses they replace.
    writer.execute("UPDATE Statistic SET connsrcip = 'host' || (? - id) || '.lan'", { kRows });
    // All 6000 records were changed while the grid was still open on them, so its reading did not
    // block the writer.
    QCOMPARE(writer.changes(), qint64(kRows));
    scroll(1000, kRows);

    QCOMPARE(seen.size(), kRows);
    for (auto it = seen.cbegin(); it != seen.cend(); ++it)
        QVERIFY2(it.value() == 1 && it.key() >= 1 && it.key() <= kRows,
            qPrintable(QStringLiteral("record %1 shown %2 times").arg(it.key()).arg(it.value())));

    // The next refresh shows the names.
    browser.refresh(writer, filter);
    // Key 6000 became host0.lan, the only name with a 0 after "host", so it sorts first. Before
    // the update that key stood in the last row.
    QCOMPARE(model.data(model.index(0, 5)).toString(), QStringLiteral("host0.lan"));
    browser.clear();
    writer.close();
}

// On a server the grid's page of rows is one statement for all its keys, not a query
// per row: what the connection really sends while the grid scrolls, in the grid's order
// however the server returns the page, a record deleted since the refresh left empty.
void TestTrafficQuery::aServerGivesAPageOfRowsInOneRoundTrip()
{
    test::ScratchServer server;
    if (!server.isOpen())
        QSKIP("VIREL_TEST_POSTGRES names no test server");
    constexpr int kRows = 300;
    const StoreLocation location = StoreLocation::server(server.address());
    Database writer = openStore(location, {});
    // Sorted by source, the grid's order is the reverse of the keys'.
    writer.execute("INSERT INTO Statistic (date, conn, connsrcip, origsent, termsent) "
                   "SELECT '2006-06-26 12:00:00', 'open', 'host' || lpad((?1 - i)::text, 4, '0'), "
                   "i, i FROM generate_series(1, ?1) AS i",
        { kRows });
    TrafficFilter filter = defaultFilter();
    filter.sortList = QStringList { QStringLiteral("connsrcip") };
    TrafficQuery query = TrafficQuery::fromFilter(filter, SqlDialect::server());

    Database reader = Database::connect(location);
    // Taken before the database is moved into the row source, for the counter below has to watch
    // the very connection on which the source reads.
    PgConnection& connection = reader.serverConnection();
    TrafficRowSource source(std::move(reader), std::move(query), kRows);
    // The keys of the first rows, read once for every page of them.
    QCOMPARE(source.readRows(0, ResultModel::kPageRows).size(), ResultModel::kPageRows);
    // A row without values stands for a record that is gone. It becomes -1, which is not a key,
    // and so keeps its place in the page.
    const auto idsOf = [](const QList<QVariantList>& rows) {
        Ids ids;
        for (const QVariantList& row : rows)
            ids << (row.isEmpty() ? -1 : row.first().toLongLong());
        return ids;
    };
    const auto expected = [](int first, int count) {
        Ids ids;
        for (int row = first; row < first + count; ++row)
            ids << qint64(kRows - row);
        return ids;
    };
    // Counting starts after the first page, so the statement that read the keys is not among the
    // round trips.
    const test::ServerMessages messages(connection);
    int pages = 0;
    // Starts at the second page. The last page may be shorter, hence the min. The count of round
    // trips grows by exactly one with each page read.
    for (int first = ResultModel::kPageRows; first < kRows; first += ResultModel::kPageRows) {
        const int count = std::min(ResultModel::kPageRows, kRows - first);
        QCOMPARE(idsOf(source.readRows(first, count)), expected(first, count));
        ++pages;
        QCOMPARE(messages.roundTrips(), pages);
    }

    // Key 230 stands in row 70. The index below places it in the second page, which holds only for
    // a page size from 36 to 70; change the 70 if kPageRows leaves that range.
    writer.execute("DELETE FROM Statistic WHERE id = ?", { qint64(kRows - 70) });
    Ids gone = expected(ResultModel::kPageRows, ResultModel::kPageRows);
    gone[70 - ResultModel::kPageRows] = -1;
    QCOMPARE(idsOf(source.readRows(ResultModel::kPageRows, ResultModel::kPageRows)), gone);
    // Reading the page a second time costs one more round trip, so its rows come fresh from the
    // server, and a missing record causes no query of its own.
    QCOMPARE(messages.roundTrips(), pages + 1);
}

// A refresh no longer wanted (the window closing) ends inside the pass over the
// period's records with a stop, not a failure, and a refresh wanted reads as before.
void TestTrafficQuery::aRefreshAskedToStopEndsInItsTotals()
{
    // A job control with a fixed answer. It lets the same read run once with a stop already asked
    // for and once without.
    class Asked : public JobControl {
    public:
        explicit Asked(bool stop)
            : m_stop(stop)
        {
        }
        void progress(const QString&) override { }
        bool stopRequested() const override { return m_stop; }

    private:
        bool m_stop;
    };
    const QString path = m_dir.filePath(QStringLiteral("stopped.mdb"));
    Database db = Database::open(path, Database::OpenMode::CreateIfMissing);
    createSchema(db);
    TrafficFilter filter = defaultFilter();
    // With a source the filter is more than a period, so the totals come from the records and not
    // from the summaries, and there is a long pass to stop.
    filter.ipSrc = QStringLiteral("10.");
    const TrafficQuery query = TrafficQuery::fromFilter(filter, SqlDialect::file());
    // All 20000 records carry the first moment of the period, taken from the query's own first
    // value, so they are certain to be selected.
    db.execute("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < "
               "20000) INSERT INTO Statistic (date, conn, connsrcip, origsent, termsent) "
               "SELECT ?1, 'open', '10.0.0.' || (i % 200), i, i FROM n",
        { query.values().first() });

    const Asked stop(true);
    QVERIFY_THROWS_EXCEPTION(
        JobStopped, TrafficBrowser::read(StoreLocation::file(path), query, std::nullopt, &stop));
    // The same read with no stop asked for counts every record, which shows that the exception
    // above came from the request and not from the data.
    const Asked goOn(false);
    QCOMPARE(
        TrafficBrowser::read(StoreLocation::file(path), query, std::nullopt, &goOn).totals.records,
        20000);
}

void TestTrafficQuery::aServerSearchesAPrefixThroughTheAddressIndex_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<QString>("column");
    QTest::newRow("source") << Change([](TrafficFilter& f) {
        f.ipSrc = QStringLiteral("192.168.7.");
    }) << QStringLiteral("connsrcip");
    // The capitals differ from the stored 'mail.rare', so the index has to serve a search that
    // ignores case.
    QTest::newRow("destination, any letter case")
        << Change([](TrafficFilter& f) { f.ipDes = QStringLiteral("Mail.Rare"); })
        << QStringLiteral("conndestip");
}

// A prefix typed into an address box, among many records of the period: on a server
// the grid's statements find the few matching records through the month partition's
// address index, never by reading the partition through.
void TestTrafficQuery::aServerSearchesAPrefixThroughTheAddressIndex()
{
    QFETCH(Change, change);
    QFETCH(QString, column);
    test::ScratchServer server;
    if (!server.isOpen())
        QSKIP("VIREL_TEST_POSTGRES names no test server");
    Database store = openStore(StoreLocation::server(server.address()), {});
    TrafficFilter filter = defaultFilter();
    change(filter);
    const TrafficQuery query = TrafficQuery::fromFilter(filter, SqlDialect::server());
    const QString periodStart = query.values().first().toString();
    // The first seven characters of the period's start are its month, 2006-06. The partition is
    // made before the records are stored, so that they land in it.
    ensureMonthPartition(store.serverConnection(), periodStart.left(7));
    // Of 30000 records, 30 have a source in 192.168.7. (i a multiple of 1000) and 30 others a
    // destination that begins with mail.rare (i one above such a multiple). One in a thousand is
    // rare enough for the index to be worth using.
    store.execute("INSERT INTO Statistic (date, conn, connsrcip, conndestip, origsent, termsent) "
                  "SELECT ?1, 'open', CASE WHEN i % 1000 = 0 THEN '192.168.7.' ELSE '10.0.' END "
                  "|| (i % 250), CASE WHEN i % 1000 = 1 THEN 'mail.rare' ELSE 'host' END || i "
                  "|| '.ru', i, i FROM generate_series(1, 30000) AS i",
        { periodStart });
    // Gives the planner figures on the new records. Without them its choice between index and scan
    // would rest on defaults.
    store.runScript("ANALYZE Statistic");

    // The statement for one end of the grid takes one value more than the others: how many keys to
    // read.
    QVariantList endValues = query.values();
    endValues << qint64(TrafficRowSource::kEndRows);
    const std::pair<std::string, QVariantList> statements[] = {
        { query.totalsSql(), query.values() },
        { query.keysSql(), query.values() },
        { query.endKeysSql(false), endValues },
        { query.recordSql(), query.values() },
    };
    // The index is on the address in lower case, and a prefix is searched as a range that begins
    // at its lower-case form. A plan that used only the date index would lack this condition.
    const QString searched = QStringLiteral("Index Cond: ((lower((%1)::text) >= ").arg(column);
    for (const auto& [sql, values] : statements) {
        const QString plan
            = QString::fromStdString(sql) + u'\n' + queryPlan(store, sql, values).join(u'\n');
        QVERIFY2(plan.contains(searched), qPrintable(plan));
        QVERIFY2(!plan.contains(QStringLiteral("Seq Scan")), qPrintable(plan));
    }
}

QTEST_GUILESS_MAIN(TestTrafficQuery)
#include "tst_trafficquery.moc"

// The refresh takes its totals and row count from the day summaries where the filter
// is whole days and nothing else: over random filters, and with records another
// program wrote in shapes of its own, they are the totals of the records to the byte.
void TestTrafficQuery::totalsOfTheSummariesAreThoseOfTheRecords()
{
    QTemporaryDir dir;
    // Opened as a working database and not through createSchema() alone; the summaries the refresh
    // may use are checked on this store.
    Database db = openWorkingDatabase(dir.filePath(QStringLiteral("base.mdb")), {});
    // The seed is fixed, so each run makes the same records and filters and a failure can be
    // repeated. Another draw added in between changes all that follow.
    QRandomGenerator random(27062006);
    {
        Transaction transaction(db);
        for (int i = 0; i < 2000; ++i) {
            const QDate day = QDate(2006, 6, 20).addDays(random.bounded(15));
            // The two ends of a day, where a wrong day boundary would show, and 07:30:00, which
            // the filters below also use as a limit, so that records lie exactly on it.
            const char* times[] = { "00:00:00", "23:59:59", "07:30:00" };
            db.execute("INSERT INTO Statistic (date, conn, connsrcip, conndestip, origsent, "
                       "termsent, rule) VALUES (?, 'open', ?, 'x', ?, ?, 'r')",
                { day.toString(QStringLiteral("yyyy-MM-dd "))
                        + QLatin1String(times[random.bounded(3)]),
                    QStringLiteral("pc-%1").arg(random.bounded(5)),
                    qint64(random.bounded(1 << 30)) * 4096, qint64(random.bounded(5000)) });
        }
        transaction.commit();
    }
    // Compares 40 random filters with the query's own totals over the records. The generator goes
    // on between calls, so the second call tries other filters than the first.
    const auto compareRandomFilters = [&] {
        for (int i = 0; i < 40; ++i) {
            TrafficFilter filter = defaultFilter();
            // From 18 June to 7 July, while the records run from 20 June to 4 July, so some
            // periods begin before the first record or after the last.
            const QDate first = QDate(2006, 6, 18).addDays(random.bounded(20));
            filter.fromDate = first.toString(QStringLiteral("dd.MM.yyyy"));
            // The length is -1 to 9 days. With -1 the period ends before it begins and must count
            // nothing.
            filter.toDate
                = first.addDays(random.bounded(-1, 10)).toString(QStringLiteral("dd.MM.yyyy"));
            // About a quarter of the filters each get a start inside a day, an end inside a day or
            // a source. These cannot be answered by whole days, so both ways of reading the totals
            // are tried.
            if (random.bounded(4) == 0)
                filter.fromTime = QStringLiteral("07:30:00");
            if (random.bounded(4) == 0)
                filter.toTime = QStringLiteral("07:30:00");
            if (random.bounded(4) == 0)
                filter.ipSrc = QStringLiteral("pc-%1").arg(random.bounded(5));
            TrafficBrowser browser(m_platform);
            browser.refresh(db, filter);
            // The reference: totalsSql() adds up the records, giving their number, the outgoing
            // and the incoming bytes in that order.
            const TrafficQuery query = TrafficQuery::fromFilter(filter, SqlDialect::file());
            Statement records = db.prepare(query.totalsSql());
            records.bindAll(query.values());
            QVERIFY(records.step());
            QCOMPARE(browser.totals().records, records.int64At(0));
            QCOMPARE(browser.totals().outgoing, formatBytesAsKilobytes(records.int64At(1)));
            QCOMPARE(browser.totals().incoming, formatBytesAsKilobytes(records.int64At(2)));
            // The row count must agree with the totals, or the grid would offer rows without
            // records or hide some.
            QCOMPARE(browser.model().rowCount(), int(records.int64At(0)));
        }
    };
    compareRandomFilters();
    // One record for each irregular shape: a date without seconds, no source, a byte count that is
    // not whole, and no date at all. The totals are compared again with these in place.
    db.runScript(
        "INSERT INTO Statistic (date, connsrcip, conndestip, origsent, termsent) VALUES "
        "('2006-06-25 10:00', 'pc-1', 'x', 1, 2), ('2006-06-26 12:00:00', NULL, 'x', 3, 4),"
        "('2006-06-27 12:00:00', 'pc-1', 'x', 1.5, 2), (NULL, 'pc-1', 'x', 5, 6)");
    compareRandomFilters();
}

void TestTrafficQuery::boxTakingAnyAddressNeedsNoPattern_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("fromDate");
    // 26.06 holds records without a source, a destination or both, which the summaries
    // do not count; 27.06 holds only records with both, so the summaries answer it.
    for (const char* fromDate : { "26.06.2006", "27.06.2006" }) {
        for (const char* box : { "", "%", "%%%" }) {
            QTest::addRow("'%s' from %s", box, fromDate)
                << QString::fromLatin1(box) << QString::fromLatin1(fromDate);
        }
    }
}

// An address box that takes any address selects what its pattern of '%' alone did,
// records without that address left out, with no pattern to match; the rows, the
// totals (from the records or from the summaries) and the clipboard query agree with
// the pattern's.
void TestTrafficQuery::boxTakingAnyAddressNeedsNoPattern()
{
    QFETCH(QString, box);
    QFETCH(QString, fromDate);
    QTemporaryDir dir;
    Database db = openWorkingDatabase(dir.filePath(QStringLiteral("base.mdb")), {});
    // The sent bytes are 1, 2, 4, 8, 16 and 32 kilobytes, so each total belongs to one set of
    // records only. From 26.06 with only the source box filled, records 1, 3, 5 and 6 give 53
    // kilobytes.
    db.runScript(
        "INSERT INTO Statistic (id, date, connsrcip, conndestip, origsent, termsent) VALUES "
        "(1, '2006-06-26 09:00:00', 'pc-1', 'x', 1024, 10), "
        "(2, '2006-06-26 10:00:00', NULL, 'x', 2048, 20), "
        "(3, '2006-06-26 11:00:00', 'pc-2', NULL, 4096, 40), "
        "(4, '2006-06-26 12:00:00', NULL, NULL, 8192, 80), "
        "(5, '2006-06-27 09:00:00', 'pc-1', 'y', 16384, 160), "
        "(6, '2006-06-27 10:00:00', 'pc-3', 'z', 32768, 320)");

    // All four combinations of boxes. Where neither is filled both keep the placeholder, and
    // records without addresses count too.
    for (const bool source : { true, false }) {
        for (const bool destination : { true, false }) {
            TrafficFilter filter = defaultFilter();
            filter.fromDate = fromDate;
            filter.toDate = QStringLiteral("27.06.2006");
            if (source)
                filter.ipSrc = box;
            if (destination)
                filter.ipDes = box;
            const TrafficQuery query = TrafficQuery::fromFilter(filter, SqlDialect::file());
            QVERIFY2(
                query.recordSql().find("LIKE") == std::string::npos, query.recordSql().c_str());
            QVERIFY2(
                query.totalsSql().find("LIKE") == std::string::npos, query.totalsSql().c_str());
            // The query still passes as one for the period alone, which is what allows the
            // summaries to answer it.
            QVERIFY(query.periodOnly().has_value());

            // What the box's pattern selected.
            std::string where = R"("date" >= ? AND "date" <= ?)";
            // The first two values of the query are the start and the end of the period; the
            // patterns follow in the order of their conditions.
            QVariantList values { query.values()[0], query.values()[1] };
            if (source) {
                where += " AND connsrcip LIKE ?";
                // An empty box gives '%' and a box of '%' gives '%%', both of which match any
                // text. NULL LIKE a pattern is not true, so a record without the address is left
                // out.
                values << box + u'%';
            }
            if (destination) {
                where += " AND conndestip LIKE ?";
                values << box + u'%';
            }
            Ids expected;
            qint64 outgoing = 0;
            qint64 incoming = 0;
            // The dates all differ, so ordering by date leaves no ties and the keys can be
            // compared in order with those of the grid.
            Statement old = db.prepare(
                "SELECT id, origsent, termsent FROM Statistic WHERE " + where + " ORDER BY date");
            old.bindAll(values);
            while (old.step()) {
                expected << old.int64At(0);
                outgoing += old.int64At(1);
                incoming += old.int64At(2);
            }

            TrafficBrowser browser(m_platform);
            browser.refresh(db, filter);
            Ids found;
            for (int row = 0; row < browser.model().rowCount(); ++row)
                found << browser.model()
                             .data(browser.model().index(row, 0), Qt::EditRole)
                             .toLongLong();
            QCOMPARE(found, expected);
            QCOMPARE(browser.totals().records, expected.size());
            QCOMPARE(browser.totals().outgoing, formatBytesAsKilobytes(outgoing));
            QCOMPARE(browser.totals().incoming, formatBytesAsKilobytes(incoming));

            // Without the tool only the clipboard check is passed over. A skip would end the test
            // before the other combinations of boxes.
            const QString tool = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
            if (tool.isEmpty())
                continue;
            const Pasted pasted = pasteIntoSqlite3(tool, db.path(), m_platform.clipboard);
            QCOMPARE(pasted.errors, QByteArray());
            QCOMPARE(pasted.ids, expected);
        }
    }
}
