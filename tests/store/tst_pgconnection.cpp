#include "core/AppError.h"
#include "store/server/PgConnection.h"
#include "store/server/ServerAddress.h"
#include "store/server/ServerPlaceholders.h"

#include "TestFolder.h"

#include <QFile>
#include <QtTest>

using namespace virel;

// The connection to a PostgreSQL server. The checks of database.ini run everywhere; the
// rest needs a server: VIREL_TEST_POSTGRES names one (scripts/test-postgres.sh starts a
// throwaway one), and without it those tests are skipped.
class TestPgConnection : public QObject {
    Q_OBJECT

private:
    static PgConnection serverOrSkip()
    {
        const QString address = qEnvironmentVariable("VIREL_TEST_POSTGRES");
        if (address.isEmpty())
            return {};
        return PgConnection::connect(checkedServerAddress(address, QStringLiteral("test")));
    }

private Q_SLOTS:
    // The store's SQL text, written with SQLite's placeholders, as the server takes it.
    void placeholdersAsTheServerTakesThem_data()
    {
        QTest::addColumn<QByteArray>("sql");
        QTest::addColumn<QByteArray>("server");
        QTest::addColumn<int>("count");
        QTest::newRow("none") << QByteArray("select 1") << QByteArray("select 1") << 0;
        QTest::newRow("in turn") << QByteArray("a = ? and b = ?") << QByteArray("a = $1 and b = $2")
                                 << 2;
        QTest::newRow("numbered, used twice") << QByteArray("a = ?2 or b = ?2 or c = ?1")
                                              << QByteArray("a = $2 or b = $2 or c = $1") << 2;
        QTest::newRow("plain after numbered")
            << QByteArray("?5, ?, ?2, ?") << QByteArray("$5, $6, $2, $7") << 7;
        QTest::newRow("in a text")
            << QByteArray("rule = '?' and conn = ?") << QByteArray("rule = '?' and conn = $1") << 1;
        QTest::newRow("doubled quote in a text")
            << QByteArray("x = 'it''s ?' || ?") << QByteArray("x = 'it''s ?' || $1") << 1;
        QTest::newRow("escaped text")
            << QByteArray("x = E'\\' ?' || ?") << QByteArray("x = E'\\' ?' || $1") << 1;
        QTest::newRow("backslash in a plain text")
            << QByteArray("x = 'a\\' || ?") << QByteArray("x = 'a\\' || $1") << 1;
        QTest::newRow("quoted name") << QByteArray("select \"a?\"\"?\" from t where x = ?")
                                     << QByteArray("select \"a?\"\"?\" from t where x = $1") << 1;
        QTest::newRow("line comment") << QByteArray("x = ? -- why? because\nand y = ?")
                                      << QByteArray("x = $1 -- why? because\nand y = $2") << 2;
        QTest::newRow("nested block comment") << QByteArray("/* a /* ? */ still ? */ x = ?")
                                              << QByteArray("/* a /* ? */ still ? */ x = $1") << 1;
        QTest::newRow("dollar quote") << QByteArray("do $body$ ? $body$; select ?")
                                      << QByteArray("do $body$ ? $body$; select $1") << 1;
        QTest::newRow("cast is kept") << QByteArray("?::bigint") << QByteArray("$1::bigint") << 1;
        QTest::newRow("unclosed text")
            << QByteArray("x = ? and y = 'open ?") << QByteArray("x = $1 and y = 'open ?") << 1;
        QTest::newRow("cyrillic") << QByteArray("x = 'Ёж?' and y = ?")
                                  << QByteArray("x = 'Ёж?' and y = $1") << 1;
    }

    void placeholdersAsTheServerTakesThem()
    {
        QFETCH(QByteArray, sql);
        QFETCH(QByteArray, server);
        QFETCH(int, count);
        const ServerSqlText text
            = serverPlaceholders(std::string_view(sql.constData(), sql.size()));
        QCOMPARE(QByteArray::fromStdString(text.sql), server);
        QCOMPARE(text.parameterCount, count);
    }

    void settingsFile_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("error");
        QTest::newRow("keywords") << QByteArray("host=db1 dbname=virel user=traffic\n")
                                  << QStringLiteral("host=db1 dbname=virel user=traffic")
                                  << QString();
        QTest::newRow("service name")
            << QByteArray("virel\r\n") << QStringLiteral("service=virel") << QString();
        QTest::newRow("comments and lines")
            << QByteArray("# the site's server\n; second comment\nhost=db1\n\n dbname=virel\n")
            << QStringLiteral("host=db1 dbname=virel") << QString();
        QTest::newRow("uri") << QByteArray("postgresql://traffic@db1/virel")
                             << QStringLiteral("postgresql://traffic@db1/virel") << QString();
        QTest::newRow("empty") << QByteArray("\n# nothing\n") << QString()
                               << QStringLiteral("нет строки подключения");
        QTest::newRow("password keyword") << QByteArray("host=db1 user=traffic password=secret")
                                          << QString() << QStringLiteral("пароль не хранится");
        QTest::newRow("password in uri") << QByteArray("postgresql://traffic:secret@db1/virel")
                                         << QString() << QStringLiteral("пароль не хранится");
        QTest::newRow("client key's passphrase")
            << QByteArray("host=db1 sslmode=verify-full sslpassword=secret") << QString()
            << QStringLiteral("пароль ключа SSL не хранится");
        QTest::newRow("unknown keyword") << QByteArray("hots=db1") << QString()
                                         << QStringLiteral("строка подключения не разобрана");
        QTest::newRow("open quote") << QByteArray("host='db1") << QString()
                                    << QStringLiteral("строка подключения не разобрана");
    }

    void settingsFile()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QString, address);
        QFETCH(QString, error);
        test::TestFolder folder;
        const QString file = folder.file(QStringLiteral("database.ini"));
        QFile output(file);
        QVERIFY(output.open(QIODevice::WriteOnly));
        output.write(contents);
        output.close();
        try {
            const std::optional<QString> read = readServerAddress(file);
            QVERIFY2(error.isEmpty(), "a bad file was taken");
            QCOMPARE(read.value_or(QString()), address);
        } catch (const AppError& failure) {
            QVERIFY2(!error.isEmpty(), qPrintable(failure.message()));
            QVERIFY2(failure.message().contains(error), qPrintable(failure.message()));
            QVERIFY(failure.message().startsWith(file));
            // The password itself is never repeated back.
            QVERIFY(!failure.message().contains(QLatin1String("secret")));
        }
    }

    void noFileMeansTheLocalBase()
    {
        test::TestFolder folder;
        QVERIFY(!readServerAddress(folder.file(QStringLiteral("database.ini"))).has_value());
    }

    void valuesTravelExactly_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("type");
        QTest::newRow("quote and statement")
            << QVariant(QStringLiteral("x'); drop table t; --")) << QStringLiteral("text");
        QTest::newRow("cyrillic") << QVariant(QStringLiteral("Пользователь Ёж")) << "text";
        QTest::newRow("backslash") << QVariant(QStringLiteral("a\\b\\\\c")) << "text";
        QTest::newRow("empty text") << QVariant(QStringLiteral("")) << "text";
        QTest::newRow("large number") << QVariant(qint64(9007199254740993LL)) << "int8";
        QTest::newRow("negative") << QVariant(qint64(-42)) << "int8";
        QTest::newRow("bytes with zeros")
            << QVariant(QByteArray("\x00\xff\xfe'\\", 5)) << QStringLiteral("bytea");
    }

    void valuesTravelExactly()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, type);
        PgConnection server = serverOrSkip();
        if (!server.isOpen())
            QSKIP("no test server (VIREL_TEST_POSTGRES)");
        server.runScript("create temporary table t (v text, n int8, b bytea)");
        const std::string column = type == u"text" ? "v" : type == u"int8" ? "n" : "b";
        server.run("insert into t (" + column + ") values ($1)", { value });
        const PgResult rows = server.run("select " + column + " from t");
        QCOMPARE(rows.rowCount(), 1);
        QVERIFY(!rows.isNull(0, 0));
        if (type == u"text")
            QCOMPARE(rows.textAt(0, 0), value.toString());
        else if (type == u"int8")
            QCOMPARE(rows.int64At(0, 0), value.toLongLong());
        else
            QCOMPARE(rows.bytesAt(0, 0), value.toByteArray());
    }

    void nullAndPreparedRuns()
    {
        PgConnection server = serverOrSkip();
        if (!server.isOpen())
            QSKIP("no test server (VIREL_TEST_POSTGRES)");
        server.runScript("create temporary table t (k int8, v text)");
        server.prepare("add", "insert into t (k, v) values ($1, $2)");
        for (int key = 1; key <= 3; ++key)
            server.runPrepared("add", { qint64(key), key == 2 ? QVariant() : QVariant("v") });
        const PgResult counted
            = server.run("select count(*), count(v), count(*) filter (where v = '') from t");
        QCOMPARE(counted.int64At(0, 0), 3);
        QCOMPARE(counted.int64At(0, 1), 2);
        QCOMPARE(counted.int64At(0, 2), 0);
        QCOMPARE(server.run("delete from t where k > $1", { qint64(1) }).changes(), 2);
    }

    void failuresCarryTheServersReason()
    {
        PgConnection server = serverOrSkip();
        if (!server.isOpen())
            QSKIP("no test server (VIREL_TEST_POSTGRES)");
        try {
            server.run("select * from no_such_table");
            QFAIL("a bad statement ran");
        } catch (const AppError& failure) {
            QVERIFY2(failure.message().contains(QLatin1String("no_such_table")),
                qPrintable(failure.message()));
            QVERIFY(!failure.isBusy());
        }

        // A lock another connection holds is a busy failure, as with SQLite.
        server.runScript("drop table if exists held; create table held (k int8)");
        server.runScript("begin; lock table held");
        PgConnection other = serverOrSkip();
        try {
            other.runScript("set lock_timeout = '50ms'; lock table held;");
            QFAIL("the lock was taken twice");
        } catch (const AppError& failure) {
            QVERIFY2(failure.isBusy(), qPrintable(failure.message()));
        }
        server.runScript("rollback; drop table held;");

        server.close();
        QVERIFY_THROWS_EXCEPTION(AppError, server.run("select 1"));
    }

    void unreachableServerIsAClearFailure()
    {
        test::TestFolder folder;
        try {
            PgConnection::connect(
                QStringLiteral("host=%1 port=1 connect_timeout=2").arg(folder.path()));
            QFAIL("connected to nothing");
        } catch (const AppError& failure) {
            QVERIFY2(failure.message().startsWith(QStringLiteral("Нет подключения к серверу")),
                qPrintable(failure.message()));
        }
    }
};

QTEST_GUILESS_MAIN(TestPgConnection)
#include "tst_pgconnection.moc"
