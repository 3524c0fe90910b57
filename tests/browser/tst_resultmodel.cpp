/*
 * Checks how ResultModel shows a large result by reading pages of rows on demand, caching a few of
 * them and leaving slow reads to another thread. CountingSource and GatedSource stand in for a
 * database where a test has to count reads, make them fail or hold one up. The other tests run
 * against a table of 20000 records, mostly through TrafficBrowser, and compare keys, ports and
 * dates with values worked out from the record number or read by the same query in one go. That
 * table is filled once, by initTestCase, and shared.
 */
#include "browser/ResultModel.h"
#include "browser/ResultSetRowSource.h"
#include "browser/TrafficBrowser.h"
#include "browser/TrafficQuery.h"
#include "browser/TrafficRowSource.h"
#include "core/AppError.h"
#include "core/TrafficFilter.h"
#include "store/Database.h"
#include "store/ResultSet.h"
#include "store/Schema.h"
#include "store/Transaction.h"

#include "ScriptedPlatform.h"
#include "ShownCell.h"

#include <QAbstractItemModelTester>
#include <QSemaphore>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>

using namespace virel;

namespace {

// Row r holds r in its first column and r kilobytes in its second, read on demand.
class CountingSource : public RowSource {
public:
    explicit CountingSource(int rows)
        : m_rows(rows)
    {
    }
    QStringList columnNames() const override
    {
        return { QStringLiteral("row"), QStringLiteral("kilobytes") };
    }
    int rowCount() const override { return m_rows; }
    // Counts the call and the rows asked for before it may throw, so failed reads count too. The
    // range is not checked against m_rows; callers have to keep within it.
    QList<QVariantList> readRows(int first, int count) override
    {
        ++reads;
        rowsRead += count;
        if (failing)
            throw AppError(QStringLiteral("database is locked"));
        QList<QVariantList> rows;
        for (int r = first; r < first + count; ++r)
            rows << QVariantList { r, r + 0.5 };
        return rows;
    }

    int reads = 0;
    qint64 rowsRead = 0;
    bool failing = false;

private:
    int m_rows;
};

// Rows past the first page need a slow read first, which waits until the test opens
// the gate; any other read while it is under way is counted as a fault.
class GatedSource : public RowSource {
public:
    QStringList columnNames() const override { return { QStringLiteral("row") }; }
    int rowCount() const override { return 10'000; }
    QList<QVariantList> readRows(int first, int count) override
    {
        if (preparing)
            ++readsWhilePreparing;
        QList<QVariantList> rows;
        for (int r = first; r < first + count; ++r)
            rows << QVariantList { r };
        return rows;
    }
    // The first page is ready from the start; every later one becomes ready as soon as prepareRows
    // has finished once, whatever range it was called for.
    bool isReadyFor(int first, int) const override
    {
        return first < ResultModel::kPageRows || prepared;
    }
    // Blocks until the test releases gate, which starts at zero, so each call uses up one release
    // and a test that forgets it leaves the reading thread stuck. prepared is set before preparing
    // is cleared, so whoever sees the run ended also finds the rows ready.
    void prepareRows(int, int, const JobControl&) override
    {
        preparing = true;
        preparedOn = QThread::currentThread();
        gate.acquire();
        prepared = true;
        preparing = false;
    }
    QSemaphore gate;
    std::atomic<bool> preparing = false;
    std::atomic<bool> prepared = false;
    std::atomic<int> readsWhilePreparing = 0;
    QThread* preparedOn = nullptr;
};

// At four seconds apart the records run from 00:00:00 to 22:13:16 (19999 * 4 = 79996 seconds), so
// they all fall on one day. More than 21600 would spill into the next.
constexpr int kRecords = 20000;

// Narrows the default filter to its first day and opens it to any address. The tests count on that
// day being 26 June 2006, the date initTestCase gives its records.
TrafficFilter oneDay()
{
    TrafficFilter filter = TrafficFilter();
    filter.toDate = filter.fromDate;
    filter.ipDes = filter.ipSrc = TrafficFilter::anyValue();
    return filter;
}

} // namespace

class TestResultModel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void readsOnlyThePagesInView();
    void keepsAFewPages();
    void formatsColumns();
    void readFailureLeavesCellsEmpty();
    void trafficGridCaptionsAndDates();
    void trafficGridRowsAcrossTheResult_data();
    void trafficGridRowsAcrossTheResult();
    void refreshStartsAFreshGeneration();
    void keysBeyond32Bits();
    void slowReadRunsOffTheWindowThread();
    void newResultDropsASlowReadUnderWay();
    void jumpIntoATextSortShowsEveryRecordOnce_data();
    void jumpIntoATextSortShowsEveryRecordOnce();
    void smallResultReadAtOnce();

private:
    // Keeps the key at 64 bits, since one key in the table does not fit in 32.
    qint64 idAt(ResultModel& model, int row) const
    {
        return test::shownCell(model, row, 0, Qt::EditRole).toLongLong();
    }

    // m_dir stands before m_db so that it is destroyed after it: the database object goes first,
    // then the folder with its file.
    QTemporaryDir m_dir;
    Database m_db;
    test::ScriptedPlatform m_platform;
};

// Qt Test calls this once, before the other slots. The records get the keys 1 to 20000 in time
// order, so record i has key i + 1; the keys expected further down rely on that.
void TestResultModel::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_db = Database::open(
        m_dir.filePath(QStringLiteral("base.mdb")), Database::OpenMode::CreateIfMissing);
    createSchema(m_db);
    // One transaction around the inserts spares a commit for each of the 20000 rows.
    Transaction transaction(m_db);
    Statement insert = m_db.prepare(
        "INSERT INTO Statistic (date, conn, connipproto, connrecvif, connsrcip, connsrcport,"
        " conndestif, conndestip, conndestport, origsent, termsent, rule)"
        " VALUES (?, 'open', 'tcp', 'lan', ?, ?, 'wan', '10.0.0.1', 80, 1024, 2048, 'r')");
    const QDateTime start(QDate(2006, 6, 26), QTime(0, 0));
    for (int i = 0; i < kRecords; ++i) {
        insert.bind(1, start.addSecs(i * 4).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        // The two remainders repeat together after 7 * 251 = 1757 records, so each address belongs
        // to 11 or 12 records and a sort by connsrcip alone has many ties.
        insert.bind(2, QStringLiteral("192.168.%1.%2").arg(i % 7).arg(i % 251));
        // Ports in an order unrelated to time, all different.
        insert.bind(3, std::int64_t((i * 7919) % 20011));
        // No port comes twice, because 7919 and 20011 have no common factor and i stays below
        // 20011: i = 0, 1, 2, 3 give 0, 7919, 15838 and 3746.
        insert.run();
    }
    // A key beyond 32 bits, on the next day.
    m_db.execute("INSERT INTO Statistic (id, date, conn) VALUES (5000000000,"
                 " '2006-06-27 00:00:00', 'open')");
    transaction.commit();
}

void TestResultModel::readsOnlyThePagesInView()
{
    ResultModel model;
    // The tester checks the model's answers and signals against the rules of QAbstractItemModel
    // and turns a breach into a test failure. It is attached before setSource so that it sees the
    // reset too.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    auto source = std::make_unique<CountingSource>(1'000'000);
    // The model takes ownership of the source; this pointer only gives the test access to the
    // counters and holds while the model keeps the source.
    CountingSource* counting = source.get();
    model.setSource(std::move(source));
    QCOMPARE(model.rowCount(), 1'000'000);
    // Opening reads no more than the first page (which the tester looks at).
    QVERIFY(counting->rowsRead <= ResultModel::kPageRows);
    counting->rowsRead = 0;

    QCOMPARE(model.data(model.index(999'999, 0)).toInt(), 999'999);
    QCOMPARE(model.data(model.index(500'000, 0)).toInt(), 500'000);
    QCOMPARE(model.data(model.index(500'001, 1)).toDouble(), 500'001.5);
    // One page for row 999'999 and one shared by rows 500'000 and 500'001.
    QCOMPARE(counting->rowsRead, qint64(2 * ResultModel::kPageRows));
}

void TestResultModel::keepsAFewPages()
{
    ResultModel model;
    auto source = std::make_unique<CountingSource>(100'000);
    CountingSource* counting = source.get();
    model.setSource(std::move(source));
    // Touches the first row of three times as many pages as the cache holds, so two thirds of them
    // have been dropped by the end. The source has to be long enough for all these rows to exist.
    for (int page = 0; page < 3 * ResultModel::kCachedPages; ++page)
        model.data(model.index(page * ResultModel::kPageRows, 0));
    QCOMPARE(model.cache().size(), ResultModel::kCachedPages);
    // The pages read last are at hand, the first ones are read again.
    const int readsBefore = counting->reads;
    model.data(model.index((3 * ResultModel::kCachedPages - 1) * ResultModel::kPageRows, 0));
    QCOMPARE(counting->reads, readsBefore);
    model.data(model.index(0, 0));
    QCOMPARE(counting->reads, readsBefore + 1);
}

void TestResultModel::formatsColumns()
{
    ResultModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setSource(std::make_unique<CountingSource>(5000));
    QCOMPARE(model.data(model.index(1234, 1)).toDouble(), 1234.5);
    QCOMPARE(model.data(model.index(1234, 1), Qt::EditRole).toDouble(), 1234.5);
    QCOMPARE(model.data(model.index(1234, 0)).toInt(), 1234);
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("kilobytes"));
    // Number columns stand to the right, while a text column gives no alignment at all, as
    // smallResultReadAtOnce checks.
    QCOMPARE(model.data(model.index(3, 1), Qt::TextAlignmentRole).value<Qt::Alignment>(),
        Qt::AlignRight | Qt::AlignVCenter);
    QVERIFY(!(model.flags(model.index(0, 0)) & Qt::ItemIsEditable));
}

void TestResultModel::readFailureLeavesCellsEmpty()
{
    ResultModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    auto source = std::make_unique<CountingSource>(300);
    CountingSource* counting = source.get();
    model.setSource(std::move(source));
    QSignalSpy failed(&model, &ResultModel::readFailed);
    counting->failing = true;
    // Row 70 has to lie beyond the first page, which may be cached since the opening; a cached
    // page would answer in spite of the failing source.
    QVERIFY(!model.data(model.index(70, 0)).isValid());
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.front().front().toString(), QStringLiteral("database is locked"));
    // Each repaint tries again; the failure is said once for the whole run of them.
    QVERIFY(!model.data(model.index(70, 0)).isValid());
    QVERIFY(!model.data(model.index(99, 0)).isValid());
    QCOMPARE(failed.size(), 1);
    // Nothing of the failed page is kept: once the database answers, it is read.
    counting->failing = false;
    QCOMPARE(model.data(model.index(70, 0)).toInt(), 70);
    // A failure after a page was read again is a new one.
    counting->failing = true;
    // Row 200 has to be on a page not read so far. A row on the page of row 70 would come from the
    // cache and no failure would show.
    QVERIFY(!model.data(model.index(200, 0)).isValid());
    QCOMPARE(failed.size(), 2);
}

void TestResultModel::trafficGridCaptionsAndDates()
{
    TrafficBrowser browser(m_platform);
    QAbstractItemModelTester tester(
        &browser.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    browser.refresh(m_db, oneDay());
    ResultModel& model = browser.model();
    QCOMPARE(model.rowCount(), kRecords);
    QCOMPARE(model.columnCount(), 13);
    QStringList captions;
    for (int c = 0; c < model.columnCount(); ++c)
        captions << model.headerData(c, Qt::Horizontal).toString();
    QCOMPARE(captions,
        QStringLiteral("id date conn connipproto connrecvif connsrcip connsrcport conndestif "
                       "conndestip conndestport origsent termsent rule")
            .split(u' '));
    // Row 1 is record i = 1, four seconds after midnight and with port 7919. The display role
    // gives the date day first, the edit role gives it as the table stores it.
    QCOMPARE(model.data(model.index(1, 1)).toString(), QStringLiteral("26.06.2006 00:00:04"));
    QCOMPARE(model.data(model.index(1, 1), Qt::EditRole).toString(),
        QStringLiteral("2006-06-26 00:00:04"));
    QCOMPARE(model.data(model.index(1, 6)).toLongLong(), 7919);
}

// readsKeys says whether showing the row should make the source read the keys of the whole result.
// Rows among the first or last kEndRows do without them, rows in between need them. This takes
// kRecords to be more than twice kEndRows.
void TestResultModel::trafficGridRowsAcrossTheResult_data()
{
    QTest::addColumn<QStringList>("sortList");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("readsKeys");
    const QStringList byDate { QStringLiteral("date") };
    const QStringList byPort { QStringLiteral("connsrcport") };
    const QStringList byAddress { QStringLiteral("connsrcip"), QStringLiteral("connsrcport") };
    QTest::newRow("first row") << byDate << 0 << false;
    QTest::newRow("last row of a page") << byPort << ResultModel::kPageRows - 1 << false;
    QTest::newRow("first row of the next") << byPort << ResultModel::kPageRows << false;
    QTest::newRow("last row, by date") << byDate << kRecords - 1 << false;
    QTest::newRow("last row, by port") << byPort << kRecords - 1 << false;
    QTest::newRow("near the end, ties broken by key") << byAddress << kRecords - 100 << false;
    QTest::newRow("last row of the first keys")
        << byPort << TrafficRowSource::kEndRows - 1 << false;
    QTest::newRow("first row past them") << byPort << TrafficRowSource::kEndRows << true;
    QTest::newRow("a page among the last keys")
        << byAddress << kRecords - TrafficRowSource::kEndRows + ResultModel::kPageRows << false;
    QTest::newRow("middle, by port") << byPort << kRecords / 2 << true;
    QTest::newRow("middle, ties broken by key") << byAddress << kRecords / 2 + 7 << true;
}

// Every row shows the record the record query has at that place, wherever the grid
// jumps to, and only a jump deep into the result reads its keys.
void TestResultModel::trafficGridRowsAcrossTheResult()
{
    QFETCH(QStringList, sortList);
    QFETCH(int, row);
    QFETCH(bool, readsKeys);
    TrafficFilter filter = oneDay();
    filter.sortList = sortList;
    const TrafficQuery query = TrafficQuery::fromFilter(filter, SqlDialect::file());
    // The query read whole gives the order to compare with; its column 0 holds the key.
    const ResultSet expected = ResultSet::query(m_db, query.keysSql(), query.values());

    TrafficBrowser browser(m_platform);
    QAbstractItemModelTester tester(
        &browser.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    browser.refresh(m_db, filter);
    ResultModel& model = browser.model();
    QCOMPARE(idAt(model, row), expected.value(row, 0).toLongLong());
    const auto* source = static_cast<TrafficRowSource*>(model.source());
    // This check has to come before the reads further down: a jump to row kRecords / 3 can bring
    // in all the keys and hide what the first jump did by itself.
    QCOMPARE(source->hasAllKeys(), readsKeys);
    // The whole page around it is in order too, from either way of reading.
    const int first = row / ResultModel::kPageRows * ResultModel::kPageRows;
    // The loop is capped at kRecords because the last page may be only partly filled.
    for (int r = first; r < std::min(first + ResultModel::kPageRows, kRecords); ++r)
        QCOMPARE(idAt(model, r), expected.value(r, 0).toLongLong());
    // Rows read by key after rows read by offset agree with them.
    QCOMPARE(idAt(model, kRecords / 3), expected.value(kRecords / 3, 0).toLongLong());
    QCOMPARE(idAt(model, 1), expected.value(1, 0).toLongLong());
}

void TestResultModel::refreshStartsAFreshGeneration()
{
    TrafficBrowser browser(m_platform);
    ResultModel& model = browser.model();
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    TrafficFilter filter = oneDay();
    browser.refresh(m_db, filter);
    QCOMPARE(model.data(model.index(1, 6)).toLongLong(), 7919);
    const auto generation = model.cache().generation();
    QVERIFY(model.cache().size() > 0);

    filter.sortList = QStringList { QStringLiteral("connsrcport") };
    browser.refresh(m_db, filter);
    QVERIFY(model.cache().generation() != generation);
    // The second row is read anew: by port it holds port 1, not the earlier second row.
    QCOMPARE(model.data(model.index(1, 6)).toLongLong(), 1);
    QVERIFY(reset.size() >= 2);

    // There is no 32nd of June, so refresh throws. The model must then be empty and not go on
    // showing the result before it.
    filter.fromDate = QStringLiteral("32.06.2006");
    QVERIFY_THROWS_EXCEPTION(std::exception, browser.refresh(m_db, filter));
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.cache().size(), 0);
}

// One more day adds the record with key 5000000000, which is above 2^32 = 4294967296. The middle
// row is read first to bring in all the keys, so the last row's key comes from among them and a
// cut to 32 bits would show.
void TestResultModel::keysBeyond32Bits()
{
    TrafficFilter filter = oneDay();
    filter.toDate = QStringLiteral("27.06.2006");
    TrafficBrowser browser(m_platform);
    browser.refresh(m_db, filter);
    ResultModel& model = browser.model();
    QCOMPARE(model.rowCount(), kRecords + 1);
    QCOMPARE(idAt(model, kRecords / 2), kRecords / 2 + 1);
    QVERIFY(static_cast<TrafficRowSource*>(model.source())->hasAllKeys());
    QCOMPARE(idAt(model, kRecords), Q_INT64_C(5000000000));
    QCOMPARE(idAt(model, kRecords - 1), kRecords);
}

void TestResultModel::smallResultReadAtOnce()
{
    ResultModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setSource(std::make_unique<ResultSetRowSource>(ResultSet::query(
        m_db, "SELECT date, conn FROM Statistic WHERE id > ? ORDER BY id LIMIT 100", { 10 })));
    QCOMPARE(model.rowCount(), 100);
    QCOMPARE(model.columnCount(), 2);
    // The query gives the keys 11 to 110, so row 99 is key 110, record i = 109, at 109 * 4 = 436
    // seconds or 00:07:16.
    QCOMPARE(model.data(model.index(99, 0)).toString(), QStringLiteral("26.06.2006 00:07:16"));
    QCOMPARE(model.data(model.index(99, 1)).toString(), QStringLiteral("open"));
    QVERIFY(!model.data(model.index(99, 1), Qt::TextAlignmentRole).isValid());
}

// The window's thread neither waits for a slow read nor touches the source while it
// runs; the rows in view show once it lands.
void TestResultModel::slowReadRunsOffTheWindowThread()
{
    ResultModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    auto source = std::make_unique<GatedSource>();
    GatedSource* gated = source.get();
    model.setSource(std::move(source));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy prepared(&model, &ResultModel::rowsPrepared);

    // Row 5000 lies past the first page, so the model answers with an empty cell and leaves
    // prepareRows to another thread.
    QVERIFY(!model.data(model.index(5000, 0)).isValid());
    QVERIFY(model.isPreparingRows());
    // Meanwhile rows already at hand still show, and no other slow read starts.
    QCOMPARE(model.data(model.index(3, 0)).toInt(), 3);
    // The gate is released only once in this test, so a second prepareRows for row 9000 would
    // never return. The one under way makes the whole source ready, and both rows show at the end.
    QVERIFY(!model.data(model.index(9000, 0)).isValid());
    // The event loop turns while the read waits: a timer fires and opens the gate.
    bool timerFired = false;
    // The timer can fire only when the event loop runs, which is inside prepared.wait() below. Had
    // data() waited for the read itself, this line would not be reached and the gate would stay
    // shut.
    QTimer::singleShot(0, &model, [&] {
        timerFired = true;
        gated->gate.release();
    });
    QVERIFY(prepared.wait(60'000));
    QVERIFY(timerFired);
    QVERIFY(gated->preparedOn != QThread::currentThread());
    QCOMPARE(gated->readsWhilePreparing.load(), 0);
    // A single signal spans the rows from first to last.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.front().at(0).value<QModelIndex>().row(), 0);
    QCOMPARE(changed.front().at(1).value<QModelIndex>().row(), model.rowCount() - 1);
    QVERIFY(!model.isPreparingRows());
    QCOMPARE(model.data(model.index(5000, 0)).toInt(), 5000);
    QCOMPARE(model.data(model.index(9000, 0)).toInt(), 9000);
}

// A slow read for a result no longer shown changes nothing of the one shown now, and
// the old result lives until it returns.
void TestResultModel::newResultDropsASlowReadUnderWay()
{
    ResultModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    auto source = std::make_unique<GatedSource>();
    GatedSource* gated = source.get();
    model.setSource(std::move(source));
    QVERIFY(!model.data(model.index(5000, 0)).isValid());
    // Waits until prepareRows has really begun, so that the next source arrives during a read and
    // not before it.
    QTRY_VERIFY(gated->preparing);

    auto next = std::make_unique<GatedSource>();
    GatedSource* shown = next.get();
    model.setSource(std::move(next));
    QVERIFY(!model.isPreparingRows());
    // The spies start after setSource, so its own signals are not counted and whatever they catch
    // comes from the old read.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy prepared(&model, &ResultModel::rowsPrepared);
    gated->gate.release();
    model.waitForReads();
    // Delivers whatever the finished read has posted to this thread. Without this a late signal
    // would go unseen and the zero counts below would prove nothing.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(changed.size(), 0);
    QCOMPARE(prepared.size(), 0);
    // The shown result starts a read of its own.
    QVERIFY(!model.data(model.index(5000, 0)).isValid());
    QVERIFY(model.isPreparingRows());
    // Each source has a gate of its own, so the earlier release does not help this read.
    shown->gate.release();
    QVERIFY(prepared.wait(60'000));
    QCOMPARE(model.data(model.index(5000, 0)).toInt(), 5000);
}

void TestResultModel::jumpIntoATextSortShowsEveryRecordOnce_data()
{
    QTest::addColumn<int>("row");
    QTest::newRow("middle") << kRecords / 2;
    QTest::newRow("end") << kRecords - 1;
}

// A jump into a result sorted by a text column returns at once, its keys read off the
// window's thread, and then every row shows the record a read of the whole result in
// one go has there: none repeats, none is skipped.
void TestResultModel::jumpIntoATextSortShowsEveryRecordOnce()
{
    QFETCH(int, row);
    TrafficFilter filter = oneDay();
    // With 11 or 12 records to an address, the order within one address has to come out the same
    // however the rows are read; otherwise a record could show on two rows and another on none.
    filter.sortList = QStringList { QStringLiteral("connsrcip") };
    const TrafficQuery query = TrafficQuery::fromFilter(filter, SqlDialect::file());
    const ResultSet expected = ResultSet::query(m_db, query.keysSql(), query.values());
    QCOMPARE(expected.rowCount(), kRecords);

    TrafficBrowser browser(m_platform);
    ResultModel& model = browser.model();
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    browser.refresh(m_db, filter);
    // The cell is asked for directly, to catch the empty answer given before the keys are there.
    QVERIFY(!model.data(model.index(row, 0)).isValid());
    QVERIFY(model.isPreparingRows());
    QSignalSpy prepared(&model, &ResultModel::rowsPrepared);
    QVERIFY(prepared.wait(120'000));

    QSet<qint64> seen;
    for (int r = 0; r < kRecords; ++r) {
        const qint64 id = idAt(model, r);
        QCOMPARE(id, expected.value(r, 0).toLongLong());
        seen.insert(id);
    }
    // As kRecords rows were read, a set of that size means that no key came twice.
    QCOMPARE(seen.size(), kRecords);
}

// This main sets up a QCoreApplication, which is enough for the timers and queued signals used
// here and needs no display.
QTEST_GUILESS_MAIN(TestResultModel)
#include "tst_resultmodel.moc"
