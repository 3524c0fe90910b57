#include "core/AppError.h"
#include "core/LegacyText.h"
#include "core/PhysicalMemory.h"
#include "core/TrafficFields.h"
#include "store/Database.h"
#include "store/ResultSet.h"
#include "store/RowAppender.h"
#include "store/Schema.h"
#include "store/Transaction.h"
#include "store/WorkCache.h"

#include "FileSizeLimit.h"
#include "TestFolder.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <functional>

using namespace virel;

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
    void wholeTableReadKeepsColumnOrder()
    {
        test::TestFolder folder;
        Database db = freshDatabase(folder);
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

    void pairGetsKeyAndLongNameStaysWhole()
    {
        test::TestFolder folder;
        Database db = freshDatabase(folder);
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
        QTest::addColumn<QString>("value");
        QTest::newRow("apostrophe") << QStringLiteral("O'Brien's pc");
        QTest::newRow("percent") << QStringLiteral("100%");
        QTest::newRow("statement") << QStringLiteral("x'); DROP TABLE Statistic; --");
        QTest::newRow("cyrillic") << QStringLiteral("Бухгалтерия");
    }

    void boundValuesAreNeverSql()
    {
        QFETCH(QString, value);
        test::TestFolder folder;
        Database db = freshDatabase(folder);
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

    void transactionRollsBackUnlessCommitted()
    {
        test::TestFolder folder;
        Database db = freshDatabase(folder);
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

    void failuresCarrySqliteReason()
    {
        test::TestFolder folder;
        Database db = freshDatabase(folder);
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
