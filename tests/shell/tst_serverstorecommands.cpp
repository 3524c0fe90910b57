// An app folder whose database.ini names a server: --import and the window's "Read LOG"
// write the server store, and a mode that does not work on a server store yet refuses
// in one line and an exit code rather than use base.mdb. The cases skip without a test
// server.
#include "core/Clock.h"
#include "logimport/ImportTexts.h"
#include "logimport/ResumePoint.h"
#include "naming/SystemResolver.h"
#include "shell/AppLock.h"
#include "shell/CommandRunner.h"
#include "shell/MainSession.h"
#include "store/Database.h"
#include "store/Schema.h"
#include "store/StoreTexts.h"
#include "store/server/PgTransaction.h"
#include "store/server/ServerSchema.h"
#include "store/server/ServerWriterLock.h"

#include "LogAppFolder.h"
#include "LogLines.h"
#include "ScratchServer.h"
#include "ScriptedPlatform.h"
#include "ShortBusyWait.h"
#include "StoredRecords.h"

#include <QtTest>

#include <atomic>
#include <thread>

using namespace virel;
using test::connectionLine;

namespace {

struct CommandRun {
    int exitCode = -1;
    QString out;
    QString err;
};

CommandRun runArguments(const test::LogAppFolder& app, const QStringList& arguments,
    std::chrono::milliseconds writerWait = kWriterLockWait)
{
    CommandRun run;
    QTextStream out(&run.out);
    QTextStream err(&run.err);
    run.exitCode = runCommand(parseCommandLine(arguments), app.folder.appFolder(), out, err,
        systemResolver(), writerWait);
    out.flush();
    err.flush();
    return run;
}

// A connection line from 10.0.0.<n> (see LogLines.h).
constexpr auto line = test::numberedLine;

// An app folder with a log of three connection lines whose store is the scratch schema.
struct ServerFolder {
    test::ScratchServer scratch;
    test::LogAppFolder app { { line(1), line(2), line(3) }, {} };

    ServerFolder()
    {
        app.folder.write(QStringLiteral("database.ini"), scratch.address().toUtf8() + '\n');
    }
    bool baseExists() const
    {
        return QFileInfo::exists(app.folder.file(QStringLiteral("base.mdb")));
    }
    qint64 serverRecords()
    {
        Database server = Database::connect(StoreLocation::server(scratch.address()));
        return test::storedRecordCount(server);
    }
};

} // namespace

class TestServerStoreCommands : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void importWritesTheServer()
    {
        ServerFolder f;
        if (!f.scratch.isOpen())
            QSKIP("no test server: VIREL_TEST_POSTGRES is not set");
        const CommandRun first = runArguments(f.app, { QStringLiteral("--import") });
        QCOMPARE(first.exitCode, int(ExitDone));
        QCOMPARE(first.err, QString());
        QCOMPARE(f.serverRecords(), 3);
        QVERIFY(!f.baseExists());
        // vl.ini mirrors the server's resume point.
        QCOMPARE(f.app.savedResumeLine(), line(3));

        const CommandRun again = runArguments(f.app, { QStringLiteral("--import") });
        QCOMPARE(again.exitCode, int(ExitDone));
        QCOMPARE(f.serverRecords(), 3);
        QVERIFY(!f.baseExists());
    }

    void windowsReadLogWritesTheServer_data()
    {
        QTest::addColumn<QByteArray>("resumeLine");
        QTest::addColumn<qint64>("records");
        QTest::newRow("a new site") << QByteArray() << qint64(3);
        // A site that moved onto the server keeps its old base.mdb with the resume point
        // it had then: vl.ini goes on mirroring the server's point, never that one.
        QTest::newRow("base.mdb with the point of the move") << line(1) << qint64(2);
    }

    // The window's "Read LOG" takes the log into the same store as --import.
    void windowsReadLogWritesTheServer()
    {
        QFETCH(QByteArray, resumeLine);
        QFETCH(qint64, records);
        ServerFolder f;
        if (!f.scratch.isOpen())
            QSKIP("no test server: VIREL_TEST_POSTGRES is not set");
        test::makeEmptyTemplate(f.app.folder);
        if (!resumeLine.isEmpty()) {
            Database base = openWorkingDatabase(f.app.folder.file(QStringLiteral("base.mdb")),
                f.app.folder.file(QStringLiteral("empty.mdb")));
            storeResumePoint(base, { resumeLine, QByteArray(), {} });
        }
        f.app.settings.resumeLine = resumeLine;
        f.app.saveSettings();
        test::ScriptedPlatform platform;
        {
            MainSession session(f.app.folder.appFolder(), platform, Clock::system());
            QCOMPARE(session.begin(), MainSession::StartOutcome::Running);
            QCOMPARE(session.open(), MainSession::StartOutcome::Running);
            QVERIFY(session.readLog());
            QVERIFY(QTest::qWaitFor([&session] { return session.isIdle(); }, 60000));
            session.shutdown();
        }
        QCOMPARE(platform.messages, QStringList());
        QCOMPARE(f.serverRecords(), records);
        QCOMPARE(f.app.savedResumeLine(), line(3));
        // So the next run takes nothing again.
        QCOMPARE(runArguments(f.app, { QStringLiteral("--import") }).exitCode, int(ExitDone));
        QCOMPARE(f.serverRecords(), records);
    }

    // The window's import or another command of this computer writes: the scheduled
    // import waits for the folder's lock as on a file, then stops before the server.
    void busyFolderLeavesTheServerAlone()
    {
        ServerFolder f;
        if (!f.scratch.isOpen())
            QSKIP("no test server: VIREL_TEST_POSTGRES is not set");
        AppLock writer(AppLock::writerLockFile(f.app.folder.appFolder()));
        QCOMPARE(writer.tryLock(), AppLock::Outcome::Taken);
        const CommandRun run
            = runArguments(f.app, { QStringLiteral("--import") }, std::chrono::milliseconds(100));
        QCOMPARE(run.exitCode, int(ExitFolderBusy));
        QCOMPARE(run.err.count(u'\n'), 1);
        QVERIFY(
            f.scratch.connection().run("SELECT to_regclass('statistic') IS NULL").isTrueAt(0, 0));
        QCOMPARE(f.app.savedResumeLine(), QByteArray());
    }

    // Another desktop's writer holds the server's writer lock: the import waits for it,
    // storing nothing meanwhile, and goes on once it is free.
    void waitsForTheServersWriter()
    {
        ServerFolder f;
        if (!f.scratch.isOpen())
            QSKIP("no test server: VIREL_TEST_POSTGRES is not set");
        PgConnection& other = f.scratch.connection();
        ensureServerSchema(other);
        PgTransaction otherWriter(other);
        takeServerWriterLock(other);
        std::atomic<int> exitCode { -1 };
        std::thread import(
            [&] { exitCode = runArguments(f.app, { QStringLiteral("--import") }).exitCode; });
        QTest::qWait(300);
        const qint64 storedMeanwhile = other.run("SELECT count(*) FROM Statistic").int64At(0, 0);
        const int exitMeanwhile = exitCode;
        otherWriter.commit();
        import.join();
        QCOMPARE(storedMeanwhile, 0);
        QCOMPARE(exitMeanwhile, -1);
        QCOMPARE(exitCode.load(), int(ExitDone));
        QCOMPARE(f.serverRecords(), 3);
    }

    void busyWriterLeavesTheStoreAlone_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("importedBefore");
        QTest::addColumn<QString>("message");
        QTest::newRow("import") << QStringList { QStringLiteral("--import") } << false
                                << databaseBusyText(true);
        QTest::newRow("archive")
            << QStringList { QStringLiteral("--archive"), QStringLiteral("26.06.2006"),
                   QStringLiteral("27.06.2006") }
            << true
            << QStringLiteral("архивация не выполнена, таблицы базы на сервере не изменены: "
                              "резервная копия не сделана: другая программа пишет в базу");
    }

    // Another desktop's writer holds the server's writer lock for longer than the wait:
    // the command gives up with one line and exit 3, and the store is as it was.
    void busyWriterLeavesTheStoreAlone()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, importedBefore);
        QFETCH(QString, message);
        ServerFolder f;
        if (!f.scratch.isOpen())
            QSKIP("no test server: VIREL_TEST_POSTGRES is not set");
        if (importedBefore)
            QCOMPARE(runArguments(f.app, { QStringLiteral("--import") }).exitCode, int(ExitDone));
        const qint64 records = importedBefore ? 3 : 0;
        const QByteArray resumeLine = f.app.savedResumeLine();
        PgConnection& other = f.scratch.connection();
        ensureServerSchema(other);
        PgTransaction otherWriter(other);
        other.run("SELECT pg_advisory_xact_lock(hashtext('virel-writer'), "
                  "hashtext(current_schema()))");
        const test::ShortBusyWait shortWait;
        const CommandRun run = runArguments(f.app, arguments);
        QCOMPARE(run.exitCode, int(ExitFolderBusy));
        QVERIFY2(run.err.endsWith(message + u'\n'), qPrintable(run.err));
        QCOMPARE(run.err.count(u'\n'), 1);
        QCOMPARE(other.run("SELECT count(*) FROM Statistic").int64At(0, 0), records);
        QCOMPARE(other
                     .run("SELECT count(*) FROM pg_catalog.pg_namespace WHERE nspname LIKE "
                          "current_schema() || '\\_%'")
                     .int64At(0, 0),
            0);
        QCOMPARE(f.app.savedResumeLine(), resumeLine);
    }

    // The check is of base.mdb, with base.mdb there too (from before the move to the
    // server), which stays as it was.
    void checkRefuses()
    {
        const QStringList arguments { QStringLiteral("--check") };
        ServerFolder f;
        if (!f.scratch.isOpen())
            QSKIP("no test server: VIREL_TEST_POSTGRES is not set");
        const QString base = f.app.folder.file(QStringLiteral("base.mdb"));
        openWorkingDatabase(base, {}).close();
        const QByteArray before = f.app.folder.read(QStringLiteral("base.mdb"));

        const CommandRun run = runArguments(f.app, arguments);
        QCOMPARE(run.exitCode, int(ExitFailed));
        QCOMPARE(run.out, QString());
        QVERIFY2(run.err.endsWith(notOnServerText() + u'\n'), qPrintable(run.err));
        QCOMPARE(run.err.count(u'\n'), 1);
        QCOMPARE(f.app.folder.read(QStringLiteral("base.mdb")), before);
    }
};

QTEST_GUILESS_MAIN(TestServerStoreCommands)
#include "tst_serverstorecommands.moc"
