// --copy-to-server through the command runner: an app folder's base.mdb moved onto a
// server store of its own, the counts printed, every refusal one line and an exit code,
// base.mdb never changed. The cases that reach a server skip without a test server.
#include "naming/SystemResolver.h"
#include "shell/AppLock.h"
#include "shell/CommandRunner.h"
#include "store/Database.h"
#include "store/Schema.h"
#include "store/server/ServerTexts.h"

#include "ScratchServer.h"
#include "TestFolder.h"
#include "TrafficRecords.h"

#include <QtTest>

using namespace virel;

namespace {

const QString kDatabase = QStringLiteral("base.mdb");
const QString kServerAddress = QStringLiteral("database.ini");

struct CommandRun {
    int exitCode = -1;
    QString out;
    QString err;
};

CommandRun copyToServer(
    const test::TestFolder& folder, std::chrono::milliseconds writerWait = kWriterLockWait)
{
    CommandRun run;
    QTextStream out(&run.out);
    QTextStream err(&run.err);
    run.exitCode = runCommand(parseCommandLine({ QStringLiteral("--copy-to-server") }),
        folder.appFolder(), out, err, systemResolver(), writerWait);
    out.flush();
    err.flush();
    return run;
}

bool isOneLine(const QString& text)
{
    return text.endsWith(u'\n') && text.count(u'\n') == 1 && text.size() > 1;
}

// A base.mdb with three records of two days, two pairs and a resume point, closed.
void writeBase(const test::TestFolder& folder)
{
    Database base = openWorkingDatabase(folder.file(kDatabase), {});
    test::addTraffic(base, { "2026-11-30 23:59:59", "192.168.0.15", "8.8.8.8", 5000000000LL, 12 });
    test::addTraffic(base, { "2026-12-01 00:00:00", "192.168.0.16", "Сервер-1", 7, 3 });
    test::addTraffic(base, { "2026-12-01 08:00:00", "192.168.0.15", "8.8.4.4", 0, 1 });
    test::addName(base, QStringLiteral("8.8.8.8"), QStringLiteral("dns.google"));
    test::addName(base, QStringLiteral("192.168.0.15"), QStringLiteral("Бухгалтерия"));
    base.execute("INSERT INTO ResumePoint (id, resumeLine, previousLine, lineOffset, logSize, "
                 "logInode) VALUES (1, ?, ?, 120, 4096, 77)",
        { QByteArray("Jun 26 12:34:56 line\r\n"), QByteArray() });
}

// Whether the server store holds anything: the copy keeps all or nothing, not even its
// tables.
bool serverHoldsTraffic(PgConnection& server)
{
    if (!server.run("SELECT to_regclass('statistic') IS NOT NULL").isTrueAt(0, 0))
        return false;
    return server
        .run("SELECT EXISTS (SELECT 1 FROM Statistic) OR EXISTS (SELECT 1 FROM "
             "IPandDomain) OR EXISTS (SELECT 1 FROM ResumePoint)")
        .isTrueAt(0, 0);
}

} // namespace

class TestServerCopyCommand : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void copiesOnceAndPrintsTheCounts()
    {
        test::ScratchServer scratch;
        if (!scratch.isOpen())
            QSKIP("no test server (VIREL_TEST_POSTGRES)");
        test::TestFolder folder;
        writeBase(folder);
        // The address as an administrator writes it: a comment, then the connection.
        folder.write(kServerAddress, "# the site's traffic server\n" + scratch.address().toUtf8());
        const QByteArray baseBefore = folder.read(kDatabase);

        const CommandRun run = copyToServer(folder);
        QCOMPARE(run.err, QString());
        QCOMPARE(run.out,
            QStringLiteral("Перенесено на сервер записей 3\n"
                           "Перенесено пар адрес-имя 2\n"
                           "Сумма origsent 5000000007, сумма termsent 16\n"
                           "Точка продолжения импорта перенесена\n"));
        QCOMPARE(run.exitCode, int(ExitDone));
        PgConnection& server = scratch.connection();
        QCOMPARE(server.run("SELECT count(*) FROM Statistic").int64At(0, 0), 3);
        QCOMPARE(server.run("SELECT DomainName FROM IPandDomain WHERE RealIP = '192.168.0.15'")
                     .textAt(0, 0),
            QStringLiteral("Бухгалтерия"));
        QCOMPARE(server.run("SELECT resumeLine FROM ResumePoint").bytesAt(0, 0),
            QByteArray("Jun 26 12:34:56 line\r\n"));
        QVERIFY(folder.read(kDatabase) == baseBefore);

        // A second run finds the server holding traffic: nothing more goes in.
        const CommandRun again = copyToServer(folder);
        QCOMPARE(again.exitCode, int(ExitFailed));
        QCOMPARE(again.out, QString());
        QVERIFY2(isOneLine(again.err), qPrintable(again.err));
        QVERIFY2(again.err.contains(serverNotEmptyText()), qPrintable(again.err));
        QCOMPARE(server.run("SELECT count(*) FROM Statistic").int64At(0, 0), 3);
        QVERIFY(folder.read(kDatabase) == baseBefore);
    }

    // Without a base to copy, an address to copy to or a server to reach, the command
    // says why in one line; it makes no file and the server keeps nothing.
    void refusedBeforeCopying_data()
    {
        QTest::addColumn<QByteArray>("address");
        QTest::addColumn<bool>("withBase");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("told");
        QTest::newRow("no database.ini")
            << QByteArray() << true << int(ExitNotConfigured) << kServerAddress;
        QTest::newRow("a password in database.ini")
            << QByteArray("host=db1 dbname=virel user=traffic password=secret") << true
            << int(ExitNotConfigured) << QStringLiteral("~/.pgpass");
        QTest::newRow("database.ini with comments only")
            << QByteArray("# host=db1\n; dbname=virel\n") << true << int(ExitNotConfigured)
            << kServerAddress;
        QTest::newRow("no base.mdb") << QByteArray("host=/nonexistent dbname=virel") << false
                                     << int(ExitFailed) << kDatabase;
        QTest::newRow("no server") << QByteArray("host=/nonexistent dbname=virel") << true
                                   << int(ExitFailed) << QStringLiteral("PostgreSQL");
    }

    void refusedBeforeCopying()
    {
        QFETCH(QByteArray, address);
        QFETCH(bool, withBase);
        QFETCH(int, exitCode);
        QFETCH(QString, told);
        test::TestFolder folder;
        if (withBase)
            writeBase(folder);
        if (!address.isEmpty())
            folder.write(kServerAddress, address);
        const QByteArray baseBefore = withBase ? folder.read(kDatabase) : QByteArray();

        const CommandRun run = copyToServer(folder);
        QCOMPARE(run.exitCode, exitCode);
        QCOMPARE(run.out, QString());
        QVERIFY2(isOneLine(run.err), qPrintable(run.err));
        QVERIFY2(run.err.contains(told), qPrintable(run.err));
        // The password is never repeated.
        QVERIFY2(!run.err.contains(QLatin1String("secret")), qPrintable(run.err));
        QCOMPARE(folder.exists(kDatabase), withBase);
        if (withBase)
            QVERIFY(folder.read(kDatabase) == baseBefore);
    }

    // What goes wrong during the copy leaves the server as it was.
    void failureKeepsNothing_data()
    {
        QTest::addColumn<QString>("damage");
        // What the line names.
        QTest::addColumn<QString>("told");
        QTest::newRow("a record the server refuses") << "record"
                                                     << "many";
        QTest::newRow("a base.mdb of another program") << "foreign"
                                                       << "Statistic";
        QTest::newRow("a base.mdb of an older version") << "older"
                                                        << "--import";
    }

    void failureKeepsNothing()
    {
        QFETCH(QString, damage);
        QFETCH(QString, told);
        test::ScratchServer scratch;
        if (!scratch.isOpen())
            QSKIP("no test server (VIREL_TEST_POSTGRES)");
        test::TestFolder folder;
        if (damage == QLatin1String("record")) {
            writeBase(folder);
            // A byte count that is not a number, as the sqlite3 tool lets one be written.
            Database::open(folder.file(kDatabase))
                .execute("UPDATE Statistic SET origsent = 'many' WHERE id = 2");
        } else if (damage == QLatin1String("older")) {
            writeBase(folder);
            // As a build before the resume point was kept in the database left it.
            Database::open(folder.file(kDatabase))
                .runScript("DROP TABLE ResumePoint; PRAGMA user_version = 1");
        } else {
            Database::open(folder.file(kDatabase), Database::OpenMode::CreateIfMissing)
                .runScript("CREATE TABLE Accounts (name TEXT)");
        }
        folder.write(kServerAddress, scratch.address().toUtf8());
        const QByteArray baseBefore = folder.read(kDatabase);

        const CommandRun run = copyToServer(folder);
        QCOMPARE(run.exitCode, int(ExitFailed));
        QCOMPARE(run.out, QString());
        QVERIFY2(isOneLine(run.err), qPrintable(run.err));
        QVERIFY2(run.err.contains(told), qPrintable(run.err));
        QVERIFY(!serverHoldsTraffic(scratch.connection()));
        QVERIFY(folder.read(kDatabase) == baseBefore);
    }

    // An import writing base.mdb holds the folder's writer lock: the copy waits for it,
    // and past the wait gives up with the server empty.
    void waitsForTheFoldersWriter()
    {
        test::ScratchServer scratch;
        if (!scratch.isOpen())
            QSKIP("no test server (VIREL_TEST_POSTGRES)");
        test::TestFolder folder;
        writeBase(folder);
        folder.write(kServerAddress, scratch.address().toUtf8());
        {
            AppLock writer(AppLock::writerLockFile(folder.appFolder()));
            QCOMPARE(writer.tryLock(), AppLock::Outcome::Taken);
            const CommandRun run = copyToServer(folder, std::chrono::milliseconds(50));
            QCOMPARE(run.exitCode, int(ExitFolderBusy));
            QVERIFY2(isOneLine(run.err), qPrintable(run.err));
            QVERIFY(!serverHoldsTraffic(scratch.connection()));
        }
        QCOMPARE(copyToServer(folder).exitCode, int(ExitDone));
        QVERIFY(serverHoldsTraffic(scratch.connection()));
    }
};

QTEST_GUILESS_MAIN(TestServerCopyCommand)
#include "tst_servercopycommand.moc"
