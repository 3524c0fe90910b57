#include "core/AppError.h"
#include "core/BackgroundJob.h"
#include "core/LegacyText.h"
#include "core/PhysicalMemory.h"
#include "core/TrafficFields.h"
#include "store/Database.h"
#include "store/ResultSet.h"
#include "store/RowAppender.h"
#include "store/RowWatch.h"
#include "store/Schema.h"
#include "store/ServerStatement.h"
#include "store/StopOnRequest.h"
#include "store/Transaction.h"
#include "store/WorkCache.h"

#include "FileSizeLimit.h"
#include "ScratchServer.h"
#include "TestFolder.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <thread>

using namespace virel;

namespace {

constexpr const char* kNoServer = "VIREL_TEST_POSTGRES names no test server";

// A new, empty traffic store on the engine a test row names: "sqlite", a file in a test
// folder; "postgres", a scratch schema on the test server, closed before it is dropped.
class EngineStore {
public:
    explicit EngineStore(const QString& engine)
    {
        if (engine == QLatin1String("sqlite")) {
            m_database = openWorkingDatabase(m_folder.file(QStringLiteral("base.mdb")),
                m_folder.file(QStringLiteral("empty.mdb")));
            return;
        }
        m_server = std::make_unique<test::ScratchServer>();
        if (!m_server->isOpen())
            return;
        m_database
            = openStore(StoreLocation::server(m_server->address()), m_folder.file("empty.mdb"));
    }

    bool isOpen() const { return m_database.isOpen(); }
    Database& database() { return m_database; }

private:
    test::TestFolder m_folder;
    std::unique_ptr<test::ScratchServer> m_server;
    Database m_database;
};

// The column "engine" with its rows "sqlite" and "postgres", for a test that runs on
// both engines.
void addEngineRows()
{
    QTest::addColumn<QString>("engine");
    for (const char* engine : { "sqlite", "postgres" })
        QTest::newRow(engine) << QString::fromLatin1(engine);
}

// Opens the store of the test row's engine as `store`, or skips the row when it is
// "postgres" and no test server is named.
#define OPEN_ENGINE_STORE_OR_SKIP(store)                                                           \
    QFETCH(QString, engine);                                                                       \
    EngineStore store(engine);                                                                     \
    if (!store.isOpen())                                                                           \
    QSKIP(kNoServer)

// A job whose stop another thread asks for, as the window's stop button does.
class StoppedFromAnotherThread : public JobControl {
public:
    void progress(const QString& text) override
    {
        const QMutexLocker locked(&m_lock);
        m_texts << text;
    }
    bool stopRequested() const override { return m_stop; }
    void requestStop() { m_stop = true; }
    QStringList texts() const
    {
        const QMutexLocker locked(&m_lock);
        return m_texts;
    }

private:
    std::atomic<bool> m_stop { false };
    mutable QMutex m_lock;
    QStringList m_texts;
};

} // namespace

class TestDatabase : public QObject {
    Q_OBJECT

private:
    static Database freshDatabase(const test::TestFolder& folder)
    {
        return openWorkingDatabase(
            folder.file(QStringLiteral("base.mdb")), folder.file(QStringLiteral("empty.mdb")));
    }

    static QVariantList record(const QString& source)
    {
        return { QStringLiteral("open"), QStringLiteral("TCP"), QStringLiteral("lan"), source,
            qint64(3345), QStringLiteral("wan"), QStringLiteral("64.233.161.99"), qint64(80),
            qint64(5000000000), qint64(12), QStringLiteral("LAN_to_WAN"),
            QStringLiteral("2006-06-26 12:34:56") };
    }

private Q_SLOTS:
    void wholeTableReadKeepsColumnOrder_data() { addEngineRows(); }

    void wholeTableReadKeepsColumnOrder()
    {
        OPEN_ENGINE_STORE_OR_SKIP(store);
        Database& db = store.database();
        RowAppender appender(db, "Statistic", kFieldNames);
        appender.append(record(QStringLiteral("192.168.0.15")));
        appender.append(record(QStringLiteral("192.168.0.16")));

        const ResultSet all = ResultSet::query(db, "select * from statistic");
        QCOMPARE(all.rowCount(), 2);
        QCOMPARE(all.columnCount(), 13);
        QCOMPARE(all.value(0, 1).toString(), QStringLiteral("2006-06-26 12:34:56"));
        QCOMPARE(all.value(0, 5).toString(), QStringLiteral("192.168.0.15"));
        QCOMPARE(all.value(0, 10).toLongLong(), 5000000000LL);
        QCOMPARE(all.value(0, 12).toString(), QStringLiteral("LAN_to_WAN"));
        // Each append gets the next key of its own.
        QVERIFY(all.value(1, 0).toLongLong() > all.value(0, 0).toLongLong());
    }

    void pairGetsKeyAndLongNameStaysWhole_data() { addEngineRows(); }

    void pairGetsKeyAndLongNameStaysWhole()
    {
        OPEN_ENGINE_STORE_OR_SKIP(store);
        Database& db = store.database();
        const QString longName = QString(250, u'h') + QStringLiteral(".ru");
        QCOMPARE(longName.size(), 253);
        const QString name254 = longName + QStringLiteral("x");
        const std::string_view columns[] = { "RealIP", "DomainName" };
        RowAppender pairs(db, "IPandDomain", columns);
        pairs.append({ QStringLiteral("10.0.0.1"), name254 });
        QVERIFY(db.lastInsertRowId() > 0);

        RowAppender traffic(db, "Statistic", kFieldNames);
        traffic.append(record(name254));
        const ResultSet names = ResultSet::query(db,
            "select DomainName from IPandDomain where RealIP = ?", { QStringLiteral("10.0.0.1") });
        QCOMPARE(names.value(0, 0).toString(), name254);
        const ResultSet sources = ResultSet::query(db, "select connsrcip from Statistic");
        QCOMPARE(sources.value(0, 0).toString().size(), 254);
    }

    void boundValuesAreNeverSql_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("value");
        const std::pair<const char*, QString> values[] = {
            { "apostrophe", QStringLiteral("O'Brien's pc") },
            { "percent", QStringLiteral("100%") },
            { "statement", QStringLiteral("x'); DROP TABLE Statistic; --") },
            { "placeholder", QStringLiteral("? and ?1 and $1") },
            { "cyrillic", QStringLiteral("Бухгалтерия") },
        };
        for (const char* engine : { "sqlite", "postgres" })
            for (const auto& [name, value] : values)
                QTest::addRow("%s/%s", engine, name) << QString::fromLatin1(engine) << value;
    }

    void boundValuesAreNeverSql()
    {
        QFETCH(QString, value);
        OPEN_ENGINE_STORE_OR_SKIP(store);
        Database& db = store.database();
        RowAppender appender(db, "Statistic", kFieldNames);
        appender.append(record(value));
        appender.append(record(QStringLiteral("other")));
        const ResultSet hits = ResultSet::query(
            db, "select connsrcip from Statistic where connsrcip = ?", { value });
        QCOMPARE(hits.rowCount(), 1);
        QCOMPARE(hits.value(0, 0).toString(), value);
        db.execute("update Statistic set connsrcip = ? where connsrcip = ?",
            { QStringLiteral("renamed"), value });
        QCOMPARE(
            ResultSet::query(db, "select * from Statistic where connsrcip = 'renamed'").rowCount(),
            1);
    }

    void transactionRollsBackUnlessCommitted_data() { addEngineRows(); }

    void transactionRollsBackUnlessCommitted()
    {
        OPEN_ENGINE_STORE_OR_SKIP(store);
        Database& db = store.database();
        RowAppender appender(db, "Statistic", kFieldNames);
        try {
            Transaction transaction(db);
            appender.append(record(QStringLiteral("a")));
            throw AppError(QStringLiteral("disk full"));
        } catch (const AppError&) {
        }
        QCOMPARE(ResultSet::query(db, "select * from Statistic").rowCount(), 0);
        {
            Transaction transaction(db);
            appender.append(record(QStringLiteral("b")));
            transaction.commit();
        }
        QCOMPARE(ResultSet::query(db, "select * from Statistic").rowCount(), 1);
    }

    // A statement that would run for minutes, in a transaction that has written, ends
    // soon after another thread asks the job to stop: as a failure the request tells
    // from any other, with the transaction rolled back whole and the connection ready
    // for the next statement.
    void longStatementStopsOnRequest_data() { addEngineRows(); }

    void longStatementStopsOnRequest()
    {
        OPEN_ENGINE_STORE_OR_SKIP(store);
        Database& db = store.database();
        const char* longSql = db.isServer()
            ? "select pg_sleep(300)"
            : "with recursive n(i) as (select 1 union all select i + 1 from n "
              "where i < 100000000000) select count(*) from n";
        StoppedFromAnotherThread control;
        bool ended = false;
        QString reason;
        {
            Transaction transaction(db);
            db.execute("insert into Statistic (date) values ('2006-06-26 12:00:00')");
            std::thread stopper([&control] {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                control.requestStop();
            });
            try {
                const StopOnRequest stopping(db, control);
                Statement statement = db.prepare(longSql);
                statement.expectFewRows();
                statement.step();
            } catch (const AppError& error) {
                ended = control.stopRequested();
                reason = error.message();
            }
            stopper.join();
        }
        QVERIFY2(ended, qPrintable(reason));
        QCOMPARE(ResultSet::query(db, "select count(*) from Statistic").value(0, 0).toLongLong(),
            qint64(0));
        // Stopping is over with the statement: the next one runs to its end.
        QCOMPARE(ResultSet::query(db, "select 6 * 7").value(0, 0).toLongLong(), qint64(42));
        {
            StoppedFromAnotherThread notStopped;
            const StopOnRequest stopping(db, notStopped);
            QCOMPARE(ResultSet::query(
                         db, db.isServer() ? "select pg_sleep(0.05)::text, 1" : "select 0, 1")
                         .value(0, 1)
                         .toLongLong(),
                qint64(1));
        }
    }

    // A writer that finds another desktop's writer holding a server store tells its job
    // the waiting text once and waits only until the job is asked to stop, its
    // transaction then not begun; not asked, it writes once the other has committed.
    void serverWriterWaitIsToldAndEndsOnStop()
    {
        EngineStore store(QStringLiteral("postgres"));
        if (!store.isOpen())
            QSKIP(kNoServer);
        Database& db = store.database();
        Database other = Database::connect(db.location());
        std::optional<Transaction> held(std::in_place, other);
        const QString waiting = QStringLiteral("Ждите: в базу пишет другая команда");

        StoppedFromAnotherThread control;
        db.setWriterWait(&control, waiting);
        const auto untilTold = [](const StoppedFromAnotherThread& job) {
            while (job.texts().isEmpty())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        };
        std::thread stopper([&control, &untilTold] {
            untilTold(control);
            control.requestStop();
        });
        QVERIFY_THROWS_EXCEPTION(JobStopped, Transaction { db });
        stopper.join();
        QCOMPARE(control.texts(), QStringList { waiting });
        QVERIFY(!db.serverConnection().inTransaction());

        StoppedFromAnotherThread patient;
        db.setWriterWait(&patient, waiting);
        std::thread committer([&held, &patient, &untilTold] {
            untilTold(patient);
            held->commit();
            held.reset();
        });
        {
            Transaction transaction(db);
            db.execute("insert into Statistic (date) values ('2006-06-26 12:00:00')");
            transaction.commit();
        }
        committer.join();
        db.setWriterWait(nullptr);
        QCOMPARE(ResultSet::query(db, "select count(*) from Statistic").value(0, 0).toLongLong(),
            qint64(1));
    }

    // Each value reads back as the kind it went in as: no value is not an empty text,
    // the largest integers stay whole, bytes with zeros in them stay bytes.
    void valuesKeepTheirKind_data() { addEngineRows(); }

    void valuesKeepTheirKind()
    {
        OPEN_ENGINE_STORE_OR_SKIP(store);
        Database& db = store.database();
        constexpr qint64 largest = std::numeric_limits<qint64>::max();
        constexpr qint64 smallest = std::numeric_limits<qint64>::min();
        db.execute("insert into Statistic (conn, connipproto, origsent, termsent, date) "
                   "values (?, ?, ?, ?, ?)",
            { QVariant(), QStringLiteral(""), largest, smallest, QStringLiteral("2006-06-26") });
        Statement row = db.prepare(
            "select conn, connipproto, origsent, termsent, connsrcport from Statistic");
        QVERIFY(row.step());
        QVERIFY(row.isNull(0));
        QCOMPARE(row.typeAt(0), Statement::ValueType::Null);
        QVERIFY(!row.valueAt(0).isValid());
        QVERIFY(!row.isNull(1));
        QCOMPARE(row.typeAt(1), Statement::ValueType::Text);
        QCOMPARE(row.valueAt(1), QVariant(QStringLiteral("")));
        QCOMPARE(row.typeAt(2), Statement::ValueType::Integer);
        QCOMPARE(row.int64At(2), largest);
        QCOMPARE(row.valueAt(3), QVariant(smallest));
        QVERIFY(row.isNull(4));
        QVERIFY(!row.step());

        const QByteArray bytes("\0line\0\xff\xfe\r\n", 10);
        db.execute("insert into ResumePoint (id, resumeLine, previousLine) values (1, ?, ?)",
            { bytes, QByteArray() });
        Statement point = db.prepare("select resumeLine, previousLine from ResumePoint");
        QVERIFY(point.step());
        QCOMPARE(point.typeAt(0), Statement::ValueType::Blob);
        QCOMPARE(point.bytesAt(0), bytes);
        QCOMPARE(point.valueAt(0), QVariant(bytes));
        // An empty blob is a value, not NULL.
        QVERIFY(!point.isNull(1));
        QCOMPARE(point.bytesAt(1), QByteArray());
    }

    // ?NNN names one value wherever it stands; a ? in a quoted text is no placeholder.
    void placeholdersAreCountedAsSqliteCountsThem_data() { addEngineRows(); }

    void placeholdersAreCountedAsSqliteCountsThem()
    {
        OPEN_ENGINE_STORE_OR_SKIP(store);
        Database& db = store.database();
        RowAppender appender(db, "Statistic", kFieldNames);
        appender.append(record(QStringLiteral("10.0.0.1")));
        appender.append(record(QStringLiteral("10.0.0.2")));
        db.execute("update Statistic set conndestip = ?1, rule = '?' where connsrcip = ?1",
            { QStringLiteral("10.0.0.1") });
        QCOMPARE(db.changes(), 1);
        Statement same = db.prepare("select count(*) from Statistic "
                                    "where connsrcip = ?2 and conndestip = ?2 and rule = ?1");
        QCOMPARE(same.parameterCount(), 2);
        same.bindAll({ QStringLiteral("?"), QStringLiteral("10.0.0.1") });
        QVERIFY(same.step());
        QCOMPARE(same.int64At(0), 1);
    }

    // Rows given to one multi-row statement are stored in the order given, each with a
    // key above the one before, through the import's own binding loop.
    void appenderKeepsTheOrderGiven_data() { addEngineRows(); }

    void appenderKeepsTheOrderGiven()
    {
        OPEN_ENGINE_STORE_OR_SKIP(store);
        Database& db = store.database();
        constexpr int rowsPerStatement = 3;
        RowAppender appender(db, "Statistic", kFieldNames, rowsPerStatement);
        Transaction transaction(db);
        for (int batch = 0; batch < 2; ++batch) {
            for (int row = 0; row < rowsPerStatement; ++row) {
                const QVariantList values = record(QString::number(batch * rowsPerStatement + row));
                for (int column = 0; column < int(values.size()); ++column)
                    appender.statement().bind(appender.parameter(row, column), values[column]);
            }
            appender.appendBound();
        }
        transaction.commit();
        const ResultSet rows
            = ResultSet::query(db, "select id, connsrcip from Statistic order by id");
        QCOMPARE(rows.rowCount(), 2 * rowsPerStatement);
        for (int row = 0; row < int(rows.rowCount()); ++row) {
            QCOMPARE(rows.value(row, 1).toString(), QString::number(row));
            if (row > 0)
                QVERIFY(rows.value(row, 0).toLongLong() > rows.value(row - 1, 0).toLongLong());
        }
    }

    // A server store closed, or moved into another, refuses statements as a file does;
    // a statement made before the close fails as closed instead of reaching a
    // connection that is gone. What only a file has says so.
    void closedServerStoreRefusesStatements()
    {
        EngineStore store(QStringLiteral("postgres"));
        if (!store.isOpen())
            QSKIP(kNoServer);
        Database& db = store.database();
        QVERIFY(db.isServer());
        QVERIFY(db.handle() == nullptr);
        QVERIFY(db.path().isEmpty());
        QVERIFY_THROWS_EXCEPTION(AppError, db.copyTo(QStringLiteral("copy.mdb")));
        Statement early = db.prepare("select count(*) from Statistic");
        Database movedTo = std::move(db);
        QCOMPARE(ResultSet::query(movedTo, "select 1").rowCount(), 1);
        QVERIFY(!db.isOpen());
        movedTo.close();
        for (Database* closed : { &db, &movedTo }) {
            try {
                closed->prepare("select 1");
                QFAIL("a closed connection must refuse");
            } catch (const AppError& error) {
                QVERIFY2(error.message().contains(QStringLiteral("connection is closed")),
                    qPrintable(error.message()));
            }
        }
        try {
            early.step();
            QFAIL("a statement of a closed store must refuse");
        } catch (const AppError& error) {
            QVERIFY2(
                error.message().contains(QStringLiteral("closed")), qPrintable(error.message()));
        }
    }

    // What tunes or extends SQLite itself is left alone on a server: the work cache does
    // nothing there, an SQL function of ours is refused with a reason, not a crash.
    void fileOnlyToolsOnAServer()
    {
        EngineStore store(QStringLiteral("postgres"));
        if (!store.isOpen())
            QSKIP(kNoServer);
        Database& db = store.database();
        {
            WorkCache cache(db, kMaxWorkCacheBytes);
            cache.adjust(1);
            setCacheBytes(db, kMaxWorkCacheBytes);
        }
        QVERIFY_THROWS_EXCEPTION(AppError, RowWatch(db, "watch", 1, [](const SqlArguments&) {}));
        QCOMPARE(ResultSet::query(db, "select 1").rowCount(), 1);
    }

    // On a server an immediate transaction holds the store's writer lock until it ends, a
    // deferred one none; a transaction within a transaction is refused as on a file.
    void serverTransactionsTakeTheWriterLock_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<bool>("commit");
        QTest::newRow("immediate, committed") << int(Transaction::Start::Immediate) << true;
        QTest::newRow("immediate, rolled back") << int(Transaction::Start::Immediate) << false;
        QTest::newRow("deferred") << int(Transaction::Start::Deferred) << true;
    }

    void serverTransactionsTakeTheWriterLock()
    {
        QFETCH(int, start);
        QFETCH(bool, commit);
        EngineStore store(QStringLiteral("postgres"));
        if (!store.isOpen())
            QSKIP(kNoServer);
        Database& db = store.database();
        const auto writerLocks = [&db] {
            return ResultSet::query(db,
                "select count(*) from pg_locks where locktype = 'advisory' "
                "and pid = pg_backend_pid()")
                .value(0, 0)
                .toLongLong();
        };
        {
            Transaction transaction(db, Transaction::Start(start));
            QCOMPARE(writerLocks(), start == int(Transaction::Start::Immediate) ? 1 : 0);
            QVERIFY_THROWS_EXCEPTION(AppError, Transaction { db });
            db.execute("insert into Statistic (date) values ('2006-06-26 12:00:00')");
            if (commit)
                transaction.commit();
        }
        QCOMPARE(writerLocks(), 0);
        // The refused inner one left the outer one as it was, to commit or roll back.
        QCOMPARE(ResultSet::query(db, "select * from Statistic").rowCount(), commit ? 1 : 0);
    }

    // A large result on a server comes a batch at a time through a cursor, which stays
    // open on the server while rows remain, and lets other statements run in between (a
    // result streamed whole would hold the connection until it is read to the end). In a
    // transaction and out of one (a held cursor).
    void largeServerResultIsReadInBatches_data()
    {
        QTest::addColumn<bool>("inTransaction");
        QTest::newRow("in a transaction") << true;
        QTest::newRow("outside a transaction") << false;
    }

    void largeServerResultIsReadInBatches()
    {
        QFETCH(bool, inTransaction);
        EngineStore store(QStringLiteral("postgres"));
        if (!store.isOpen())
            QSKIP(kNoServer);
        Database& db = store.database();
        const qint64 total = 5 * qint64(ServerStatement::kFetchRows) + 7;
        std::optional<Transaction> transaction;
        if (inTransaction)
            transaction.emplace(db, Transaction::Start::Deferred);
        Statement rows = db.prepare("select n, repeat('x', 100) from generate_series(1, ?) n");
        rows.bind(1, std::int64_t(total));
        // Our cursors, but for the one that counts them.
        const auto openCursors = [&db] {
            return ResultSet::query(db,
                "select count(*) from pg_cursors "
                "where name like 'virel_cursor%' and statement not like '%pg_cursors%'")
                .value(0, 0)
                .toLongLong();
        };
        qint64 expected = 0;
        while (rows.step()) {
            QCOMPARE(rows.int64At(0), ++expected);
            if (expected == 1 || expected == total / 2)
                QCOMPARE(openCursors(), 1);
        }
        QCOMPARE(expected, total);
        QCOMPARE(openCursors(), 0);
        // Read again from the start, and left half way: the cursor is closed with it.
        rows.reset();
        QVERIFY(rows.step());
        QCOMPARE(rows.int64At(0), 1);
        rows.reset();
        QCOMPARE(openCursors(), 0);
    }

    // A small result said to be small comes in one piece, with no cursor (a server plans
    // a cursor's query without its parallel workers), and leaves the change count as it was.
    void fewRowsComeInOneResult()
    {
        EngineStore store(QStringLiteral("postgres"));
        if (!store.isOpen())
            QSKIP(kNoServer);
        Database& db = store.database();
        db.runScript("create temporary table counted (k int8)");
        db.execute("insert into counted select n from generate_series(1, 3) n");
        QCOMPARE(db.changes(), 3);
        Statement sums = db.prepare("select n, n * 2 from generate_series(1, ?) n");
        sums.bind(1, std::int64_t(2 * ServerStatement::kFetchRows + 1));
        sums.expectFewRows();
        qint64 seen = 0;
        while (sums.step()) {
            QCOMPARE(sums.int64At(1), 2 * ++seen);
            if (seen == 1)
                QCOMPARE(ResultSet::query(db,
                             "select count(*) from pg_cursors where name like 'virel_cursor%' "
                             "and statement not like '%pg_cursors%'")
                             .value(0, 0)
                             .toLongLong(),
                    0);
        }
        QCOMPARE(seen, 2 * qint64(ServerStatement::kFetchRows) + 1);
        QCOMPARE(db.changes(), 3);
        // Run again after a reset, as any statement.
        sums.reset();
        QVERIFY(sums.step());
        QCOMPARE(sums.int64At(0), 1);
    }

    // Connections log ahead while they are open; the last one to close folds the log
    // into the file and takes it away, so a copy of the closed file alone is a whole
    // backup, with every record of both connections in it.
    void closedDatabaseIsOneCompleteFile()
    {
        test::TestFolder folder;
        const QString path = folder.file(QStringLiteral("base.mdb"));
        const QString wal = path + QStringLiteral("-wal");
        const QString shm = path + QStringLiteral("-shm");
        {
            Database first = freshDatabase(folder);
            Database second = Database::open(path);
            RowAppender(first, "Statistic", kFieldNames).append(record(QStringLiteral("a")));
            RowAppender(second, "Statistic", kFieldNames).append(record(QStringLiteral("b")));
            QVERIFY(QFileInfo(wal).size() > 0);
            first.close();
            // The other connection still uses the log.
            QVERIFY(QFileInfo::exists(wal));
            QCOMPARE(ResultSet::query(second, "select * from Statistic").rowCount(), 2);
        }
        QVERIFY(!QFileInfo::exists(wal));
        QVERIFY(!QFileInfo::exists(shm));
        const QString copy = folder.file(QStringLiteral("copy.mdb"));
        QVERIFY(QFile::copy(path, copy));
        Database copied = Database::open(copy);
        QCOMPARE(ResultSet::query(copied, "select connsrcip from Statistic order by id").rows(),
            (QList<QVariantList> { { QStringLiteral("a") }, { QStringLiteral("b") } }));
    }

    // A file still in rollback mode (made from the template) that another connection is
    // writing cannot switch to logging ahead now: the opening works in rollback mode,
    // waits for the writer like any reader, and a later opening makes the switch.
    void openingBesideAWriterOfARollbackFile()
    {
        test::TestFolder folder;
        const QString path = folder.file(QStringLiteral("base.mdb"));
        {
            Database made = Database::open(path, Database::OpenMode::CreateIfMissing);
            createSchema(made);
        }
        Database writer
            = Database::open(path, Database::OpenMode::ExistingFile, Database::Journal::Rollback);
        writer.runScript("BEGIN IMMEDIATE");
        RowAppender(writer, "Statistic", kFieldNames).append(record(QStringLiteral("a")));
        Database reader = Database::open(path);
        QVERIFY(!reader.isWriteAhead());
        QCOMPARE(ResultSet::query(reader, "select * from Statistic").rowCount(), 0);
        writer.runScript("COMMIT");
        writer.close();
        reader.close();
        Database later = Database::open(path);
        QVERIFY(later.isWriteAhead());
        QCOMPARE(ResultSet::query(later, "select * from Statistic").rowCount(), 1);
    }

    void failuresCarryTheEnginesReason_data() { addEngineRows(); }

    void failuresCarryTheEnginesReason()
    {
        OPEN_ENGINE_STORE_OR_SKIP(store);
        Database& db = store.database();
        try {
            ResultSet::query(db, "select nosuchcolumn from Statistic");
            QFAIL("a bad query must fail");
        } catch (const AppError& error) {
            QVERIFY2(error.message().contains(QStringLiteral("nosuchcolumn")),
                qPrintable(error.message()));
        }
    }

    // A connection that was closed, or moved into another, refuses every statement with
    // its own reason instead of SQLite's "out of memory" for a missing handle.
    void closedConnectionRefusesStatements()
    {
        test::TestFolder folder;
        Database closed = freshDatabase(folder);
        closed.close();
        Database movedFrom = freshDatabase(folder);
        Database movedTo = std::move(movedFrom);
        const QString copy = folder.file(QStringLiteral("copy.mdb"));
        const std::function<void(Database&)> uses[] = {
            [](Database& db) { db.prepare("select count(*) from Statistic"); },
            [](Database& db) { db.runScript("delete from Statistic"); },
            [](Database& db) { db.execute("delete from Statistic"); },
            [&](Database& db) { db.copyTo(copy); },
        };
        for (Database* db : { &closed, &movedFrom }) {
            for (const auto& use : uses) {
                try {
                    use(*db);
                    QFAIL("a closed connection must refuse");
                } catch (const AppError& error) {
                    QVERIFY2(error.message().contains(QStringLiteral("connection is closed")),
                        qPrintable(error.message()));
                }
            }
        }
        QVERIFY(!QFileInfo::exists(copy));
        // The closed one names its file; the one that took over still works.
        try {
            closed.prepare("select 1");
        } catch (const AppError& error) {
            QVERIFY2(
                error.message().contains(QStringLiteral("base.mdb")), qPrintable(error.message()));
        }
        QCOMPARE(ResultSet::query(movedTo, "select 1").rowCount(), 1);
    }

    void openingBadFiles_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not a database") << QByteArray("this is a text file, not a database\n");
        QTest::newRow("other tables") << QByteArray();
    }

    void openingBadFiles()
    {
        QFETCH(QByteArray, content);
        test::TestFolder folder;
        const QString path = folder.file(QStringLiteral("base.mdb"));
        if (content.isEmpty()) {
            Database other = Database::open(path, Database::OpenMode::CreateIfMissing);
            other.runScript("CREATE TABLE Statistic (x)");
        } else {
            folder.write(QStringLiteral("base.mdb"), content);
        }
        const QByteArray before = folder.read(QStringLiteral("base.mdb"));
        QVERIFY_THROWS_EXCEPTION(AppError, freshDatabase(folder));
        // A file we cannot use is never replaced or changed.
        QCOMPARE(folder.read(QStringLiteral("base.mdb")), before);
    }

    // Our connections fold letter case in every script with functions of their own; the
    // file must stay an ordinary SQLite database that other tools read and check whole,
    // its indexes included, after names in either case went through our queries.
    void fileStaysSoundForTheSqlite3Tool()
    {
        const QString tool = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
        if (tool.isEmpty())
            QSKIP("the sqlite3 tool is not installed");
        test::TestFolder folder;
        {
            Database db = freshDatabase(folder);
            for (const char* name : { "Склад", "склад", "СКЛАД", "Beta", "beta" }) {
                const QString text = QString::fromUtf8(name);
                db.execute("insert into Statistic (date, connsrcip, conndestip) values (?, ?, ?)",
                    { QStringLiteral("2006-06-26 12:00:00"), text, text });
                db.execute(
                    "insert into IPandDomain (RealIP, DomainName) values (?, ?)", { text, text });
            }
            QCOMPARE(ResultSet::query(db,
                         "select count(distinct lower(connsrcip)) from Statistic"
                         " where conndestip like 'СКЛ%'")
                         .value(0, 0)
                         .toInt(),
                1);
        }
        QProcess sqlite;
        sqlite.start(tool,
            { folder.file(QStringLiteral("base.mdb")),
                QStringLiteral("pragma integrity_check; select count(*) from Statistic"
                               " indexed by Statistic_connsrcip where connsrcip >= 'b'") });
        QVERIFY(sqlite.waitForFinished());
        QCOMPARE(sqlite.readAllStandardError(), QByteArray());
        QCOMPARE(sqlite.readAllStandardOutput(), QByteArray("ok\n5\n"));
    }

    void missingDatabaseIsMadeFromTemplate()
    {
        test::TestFolder folder;
        {
            Database templ = Database::open(
                folder.file(QStringLiteral("empty.mdb")), Database::OpenMode::CreateIfMissing);
            createSchema(templ);
            const std::string_view columns[] = { "RealIP", "DomainName" };
            RowAppender(templ, "IPandDomain", columns)
                .append({ QStringLiteral("1.1.1.1"), QStringLiteral("one") });
        }
        Database db = freshDatabase(folder);
        QCOMPARE(ResultSet::query(db, "select * from IPandDomain").rowCount(), 1);
    }

    // A database written before the resume point moved in gets its table at the next
    // open, in one step; its records and its two tables stay exactly as they were.
    // A database of the previous version keeps its resume point through the upgrade that
    // adds the point's place in the log: the place is unknown, the lines are kept.
    void resumePointKeepsItsRowsThroughTheUpgrade()
    {
        test::TestFolder folder;
        const QString file = folder.file(QStringLiteral("base.mdb"));
        {
            Database old = Database::open(file, Database::OpenMode::CreateIfMissing);
            createSchema(old);
            old.runScript("DROP TABLE ResumePoint;"
                          "CREATE TABLE ResumePoint (id INTEGER PRIMARY KEY CHECK (id = 1), "
                          "resumeLine BLOB NOT NULL, previousLine BLOB NOT NULL);"
                          "INSERT INTO ResumePoint VALUES (1, 'last line', 'line before');"
                          "PRAGMA user_version = 2");
        }
        Database upgraded = freshDatabase(folder);
        QCOMPARE(
            ResultSet::query(upgraded, "PRAGMA user_version").value(0, 0).toInt(), kSchemaVersion);
        const ResultSet point = ResultSet::query(upgraded,
            "select resumeLine, previousLine, lineOffset, logSize, logInode from ResumePoint");
        QCOMPARE(point.rowCount(), 1);
        QCOMPARE(point.value(0, 0).toByteArray(), QByteArray("last line"));
        QCOMPARE(point.value(0, 1).toByteArray(), QByteArray("line before"));
        QCOMPARE(point.value(0, 2).toLongLong(), -1);
        QCOMPARE(point.value(0, 3).toLongLong(), -1);
        QCOMPARE(point.value(0, 4).toLongLong(), 0);
    }

    void olderDatabaseIsUpgraded()
    {
        test::TestFolder folder;
        const QString file = folder.file(QStringLiteral("base.mdb"));
        QStringList columnsBefore;
        {
            Database old = Database::open(file, Database::OpenMode::CreateIfMissing);
            createSchema(old);
            old.runScript("DROP TABLE ResumePoint; PRAGMA user_version = 1");
            old.execute("insert into Statistic (date, conn) values (?, ?)",
                { QStringLiteral("2006-06-26 12:00:00"), QStringLiteral("open") });
            columnsBefore = ResultSet::query(old, "select * from Statistic").columnNames();
        }
        Database upgraded = freshDatabase(folder);
        QCOMPARE(
            ResultSet::query(upgraded, "PRAGMA user_version").value(0, 0).toInt(), kSchemaVersion);
        QCOMPARE(
            ResultSet::query(upgraded, "select count(*) from ResumePoint").value(0, 0).toInt(), 0);
        QCOMPARE(
            ResultSet::query(upgraded, "select * from Statistic").columnNames(), columnsBefore);
        QCOMPARE(ResultSet::query(upgraded, "select conn from Statistic").value(0, 0).toString(),
            QStringLiteral("open"));
    }

    void damagedTemplateLeavesNoWorkingDatabase()
    {
        test::TestFolder folder;
        folder.write(QStringLiteral("empty.mdb"), "not a database at all");
        QVERIFY_THROWS_EXCEPTION(AppError, freshDatabase(folder));
        QVERIFY(!folder.exists(QStringLiteral("base.mdb")));
        // With the template gone, the schema alone makes a new working database.
        QFile::remove(folder.file(QStringLiteral("empty.mdb")));
        Database db = freshDatabase(folder);
        QCOMPARE(ResultSet::query(db, "select * from Statistic").columnCount(), 13);
    }

    // The most a long piece of work's cache grows to: a quarter of the memory, within
    // the usual cache and the ceiling.
    void workCacheBound_data()
    {
        QTest::addColumn<qint64>("memory");
        QTest::addColumn<qint64>("bound");
        const qint64 mib = 1 << 20;
        QTest::newRow("a quarter of the memory") << 1024 * mib << 256 * mib;
        QTest::newRow("the ceiling") << 65536 * mib << qint64(kMaxWorkCacheBytes);
        QTest::newRow("a small computer") << 64 * mib << qint64(Database::kCacheBytes);
        QTest::newRow("memory unknown") << qint64(0) << qint64(Database::kCacheBytes);
    }
    void workCacheBound()
    {
        QFETCH(qint64, memory);
        QFETCH(qint64, bound);
        QCOMPARE(qint64(virel::workCacheBound(memory)), bound);
    }

    // The cache doubles while the work reads pages in, up to its bound, stays as it is
    // while the work finds its pages, and is set back as it was at the end.
    void workCacheGrowsWithTheWork()
    {
        test::TestFolder folder;
        Database db = freshDatabase(folder);
        db.runScript("CREATE TABLE wide (text BLOB); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                     "SELECT i + 1 FROM n WHERE i < 400) INSERT INTO wide SELECT zeroblob(20000) "
                     "FROM n");
        const auto cacheSize = [&db] {
            Statement size = db.prepare("PRAGMA cache_size");
            return size.step() ? size.int64At(0) : 0;
        };
        const auto readAll = [&db] {
            Statement all = db.prepare("SELECT sum(instr(text, x'01')) FROM wide");
            QVERIFY(all.step());
        };
        db.runScript("PRAGMA cache_size = 8");
        {
            const std::int64_t usual = Database::kCacheBytes;
            WorkCache cache(db, 8 * usual);
            cache.adjust(1000);
            QCOMPARE(cache.bytes(), usual);
            QCOMPARE(cacheSize(), qint64(8));
            // Hundreds of pages read in for a hundred items.
            readAll();
            cache.adjust(100);
            QCOMPARE(cache.bytes(), 2 * usual);
            QCOMPARE(cacheSize(), -2 * usual / 1024);
            readAll();
            cache.adjust(100);
            QCOMPARE(cache.bytes(), 4 * usual);
            // Every page found in the cache.
            readAll();
            cache.adjust(100);
            QCOMPARE(cache.bytes(), 4 * usual);
            // Read in again and again, past the bound.
            for (int round = 0; round < 2; ++round) {
                db.runScript("PRAGMA shrink_memory");
                readAll();
                cache.adjust(100);
            }
            QCOMPARE(cache.bytes(), 8 * usual);
            QCOMPARE(cacheSize(), -8 * usual / 1024);
        }
        QCOMPARE(cacheSize(), qint64(8));
        QVERIFY(physicalMemoryBytes() > 0);
    }

    // A new database takes the place of no file of its name (another program made
    // base.mdb meanwhile): that file stays as it was, and no partial copy is left.
    void newDatabaseNeverReplacesAFile_data()
    {
        QTest::addColumn<bool>("fromTemplate");
        QTest::newRow("from the template") << true;
        QTest::newRow("from the schema") << false;
    }

    void newDatabaseNeverReplacesAFile()
    {
        QFETCH(bool, fromTemplate);
        test::TestFolder folder;
        if (fromTemplate)
            folder.write(QStringLiteral("empty.mdb"), "the template");
        folder.write(QStringLiteral("base.mdb"), "made meanwhile");
        QVERIFY_THROWS_EXCEPTION(AppError,
            createDatabase(folder.file(QStringLiteral("base.mdb")),
                folder.file(QStringLiteral("empty.mdb")), Database::Journal::WriteAhead));
        QCOMPARE(folder.read(QStringLiteral("base.mdb")), QByteArray("made meanwhile"));
        QVERIFY(!folder.exists(QStringLiteral("base.mdb.new")));
    }

#ifdef Q_OS_UNIX
    // A template copy the disk cuts short (here the file-size limit) leaves nothing under
    // the working database's name, nor a partial copy beside it, and says what filled up.
    void templateCopyCutShortLeavesNoFile()
    {
        test::TestFolder folder;
        folder.write(QStringLiteral("empty.mdb"), QByteArray(1024 * 1024, 'x'));
        QString said;
        {
            const test::FileSizeLimit limit(64 * 1024);
            said = test::writeFailureOf([&] { freshDatabase(folder); });
        }
        QVERIFY2(said.contains(test::fileSizeLimitNamed()), qPrintable(said));
        QVERIFY(!folder.exists(QStringLiteral("base.mdb")));
        QVERIFY(!folder.exists(QStringLiteral("base.mdb.new")));
    }
#endif

    void legacyTextDecoding_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("ascii") << QByteArray("conn=open") << QStringLiteral("conn=open");
        QTest::newRow("utf-8") << QStringLiteral("Любой").toUtf8() << QStringLiteral("Любой");
        QTest::newRow("windows-1251")
            << QByteArray("\xcb\xfe\xe1\xee\xe9 \xa8\xb8") << QStringLiteral("Любой Ёё");
        QTest::newRow("truncated utf-8") << QByteArray("\xd0") << QStringLiteral("Р");
        QTest::newRow("overlong utf-8") << QByteArray("\xc0\xaf") << QStringLiteral("АЇ");
    }

    void legacyTextDecoding()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(decodeLegacyText(bytes), text);
    }
};

QTEST_GUILESS_MAIN(TestDatabase)
#include "tst_database.moc"
