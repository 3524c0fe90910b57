#include "core/AppError.h"
#include "core/MainSettings.h"
#include "logimport/ResumePoint.h"
#include "shell/AppLock.h"
#include "shell/CommandRunner.h"
#include "shell/LogCommands.h"
#include "shell/VirelView.h"
#include "store/Database.h"
#include "store/ResultSet.h"
#include "store/Schema.h"

#include "ImportApp.h"
#include "LogLines.h"
#include "MainWindowFixture.h"
#include "ScratchServer.h"
#include "ScriptedPlatform.h"
#include "ShortBusyWait.h"
#include "StoredRecords.h"
#include "TestFolder.h"
#include "WindowTest.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <stdexcept>

#include <memory>

using namespace virel;
using test::connectionLine;
using test::logText;
using test::otherLine;

namespace {

const QString kSettings = QStringLiteral("vl.ini");
const QString kLog = QStringLiteral("fw.log");
const QString kSearching = QStringLiteral("Поиск точки восстановления в Log-файле. Ждите...");
const QString kStopServer = QStringLiteral("Выключите Tftpd32 Server, затем нажите кнопку ОК");
const QString kReading = QStringLiteral("Сейчас будет произведено чтение данных из Log-файла");
const QString kArchived = QStringLiteral("Архивация выполнена");
const QByteArray kResume = connectionLine("10.0.0.9");

// The title at the end of an import, with the lines that made no record where there are any.
QString added(int count, int notConnection = 0)
{
    const QString title = QStringLiteral("Добавлено записей %1").arg(count);
    if (notConnection == 0)
        return title;
    return title
        + QStringLiteral(". Пропущено строк: не о соединениях %1, о соединениях, но нечитаемых 0")
              .arg(notConnection);
}

// The main window on an app folder whose log resumes after kResume by default.
struct WindowFixture : test::MainWindowFixture {
    explicit WindowFixture(const QByteArrayList& logLines, const QByteArray& resumeLine = kResume)
        : MainWindowFixture(logLines, resumeLine)
    {
    }
};

// A host whose settings file cannot be written, as on a disk that filled just now.
struct UnwritableSettings : LogCommandHost {
    void saveSettings(const QString&, const QByteArray&) override
    {
        throw AppError(QStringLiteral("vl.ini: No space left on device"));
    }
    void showProgress(const QString&) override { }
};

// A host that keeps nothing but the resume line it was given.
struct MemoryHost : LogCommandHost {
    QByteArray resumeLine;
    void saveSettings(const QString&, const QByteArray& line) override { resumeLine = line; }
    void showProgress(const QString&) override { }
};

// `count` lines, connection lines and others in turn.
QByteArrayList manyLines(int count)
{
    QByteArrayList lines;
    for (int i = 0; i < count; ++i)
        lines << (i % 2 ? connectionLine("10.0.0.1", "10.0.0.2", i) : otherLine(i));
    return lines;
}

} // namespace

class TestLogCommands : public test::WindowTest {
    Q_OBJECT

private Q_SLOTS:
    void readLogShowsProgressInTheTitle()
    {
        const QByteArrayList lines = manyLines(250);
        WindowFixture w(QByteArrayList { connectionLine("10.0.0.8"), kResume } + lines);
        QVERIFY(w.start());

        w.click("Command1");
        // Lines read while it runs, the records appended at its end. The counts reach
        // the title from the import's thread, merged when they come faster than the
        // window shows them: the newest always shows.
        QCOMPARE(w.titles.first(), kSearching);
        QCOMPARE(w.titles.last(), added(125, 125));
        const QStringList counts = w.titles.mid(1, w.titles.size() - 2);
        QVERIFY2(counts == (QStringList { added(100), added(200) })
                || counts == QStringList { added(200) },
            qPrintable(counts.join(QStringLiteral("; "))));
        QCOMPARE(w.records(), 125);
        QCOMPARE(w.savedResumeLine(), lines.last());
        QCOMPARE(w.view->logCommands().resumeLine(), lines.last());
        QCOMPARE(w.platform.messages, QStringList());

        // Nothing new: the count is 0 and the resume line stays.
        w.titles.clear();
        w.click("Command1");
        QCOMPARE(w.titles, (QStringList { kSearching, added(0) }));
        QCOMPARE(w.records(), 125);
        QCOMPARE(w.savedResumeLine(), lines.last());
        QCOMPARE(w.platform.messages, QStringList());
    }

    void missingResumeLineIsReported()
    {
        WindowFixture w({ connectionLine("10.0.0.1"), otherLine(), connectionLine("10.0.0.2") },
            "a line of the log before it was replaced");
        QVERIFY(w.start());
        w.click("Command1");

        QCOMPARE(w.titles.last(), added(2, 1));
        QCOMPARE(w.records(), 2);
        QCOMPARE(w.platform.messages.size(), 1);
        QVERIFY2(w.platform.messages[0].contains(QStringLiteral("не найдена")),
            qPrintable(w.platform.messages[0]));
        QCOMPARE(w.savedResumeLine(), connectionLine("10.0.0.2"));
    }

    // An import that committed and was stopped before it rewrote vl.ini: the window's
    // start puts the database's line into the file, and Read LOG goes on from there.
    void startUpTakesTheDatabasesResumeLine()
    {
        const QByteArray committed = connectionLine("10.0.0.1");
        WindowFixture w({ kResume, committed, connectionLine("10.0.0.2") });
        {
            Database database = openWorkingDatabase(w.folder.file(QStringLiteral("base.mdb")), {});
            storeResumePoint(database, { committed, kResume, {} });
        }
        QVERIFY(w.start());
        QCOMPARE(w.savedResumeLine(), committed);
        w.click("Command1");
        QCOMPARE(w.records(), 1);
        QCOMPARE(w.savedResumeLine(), connectionLine("10.0.0.2"));
    }

    // Once the records and their resume point are committed, a settings file that cannot
    // be rewritten costs only its mirror: the import is done and says so, and the next
    // start puts the database's line into the file.
    void unwritableSettingsAfterTheCommitKeepTheRecords()
    {
        test::TestFolder folder;
        folder.write(QStringLiteral("fw.log"), logText({ kResume, connectionLine("10.0.0.1") }));
        Database database = openWorkingDatabase(folder.file(QStringLiteral("base.mdb")), {});
        test::ScriptedPlatform platform;
        UnwritableSettings host;
        LogCommands commands(platform, host);
        commands.setSource(folder.file(QStringLiteral("fw.log")), kResume);

        const std::optional<ImportResult> result = commands.readLog(database);
        QVERIFY(result);
        QCOMPARE(result->recordsAppended, 1);
        QCOMPARE(commands.resumeLine(), connectionLine("10.0.0.1"));
        QCOMPARE(platform.messages.size(), 1);
        QVERIFY2(platform.messages[0].contains(QStringLiteral("No space left")),
            qPrintable(platform.messages[0]));
        QCOMPARE(readResumePoint(database)->resumeLine, connectionLine("10.0.0.1"));
    }

    // Another program writing base.mdb (the sqlite3 tool, say) holds the import past the
    // wait: the window says the database is busy, and nothing moves.
    void readLogOnABusyDatabaseSaysSo()
    {
        const test::ShortBusyWait shortWait;
        WindowFixture w({ kResume, connectionLine("10.0.0.1") });
        QVERIFY(w.start());
        {
            Database writer = Database::open(w.folder.file(QStringLiteral("base.mdb")));
            writer.runScript("BEGIN IMMEDIATE");
            w.click("Command1");
        }
        QCOMPARE(w.platform.messages, QStringList { databaseBusyText() });
        QVERIFY(w.view->logCommands().databaseWasBusy());
        QCOMPARE(w.records(), 0);
        QCOMPARE(w.savedResumeLine(), kResume);
    }

    void failedReadIsReportedAndKeepsTheResumeLine()
    {
        WindowFixture w({ kResume, connectionLine("10.0.0.1"), connectionLine("10.6.6.6") });
        {
            Database database = openWorkingDatabase(w.folder.file(QStringLiteral("base.mdb")), {});
            test::failInsertsFromMarkedSource(database);
        }
        const QByteArray settingsBefore = w.folder.read(kSettings);
        QVERIFY(w.start());
        w.click("Command1");

        QCOMPARE(w.platform.messages.size(), 1);
        QVERIFY2(w.platform.messages[0].contains(QStringLiteral("injected failure")),
            qPrintable(w.platform.messages[0]));
        QCOMPARE(w.records(), 0);
        QCOMPARE(w.folder.read(kSettings), settingsBefore);
        QCOMPARE(w.view->logCommands().resumeLine(), kResume);
    }

    void archiveCancelledDoesNothing()
    {
        const QByteArray log = logText({ kResume, connectionLine("10.0.0.1") });
        WindowFixture w({ kResume, connectionLine("10.0.0.1") });
        QVERIFY(w.start());
        const QByteArray settingsBefore = w.folder.read(kSettings);
        w.platform.fileAnswers << QString();
        w.click("Command16");

        QCOMPARE(w.platform.fileDialogs.size(), 1);
        QCOMPARE(w.platform.messages, QStringList());
        QCOMPARE(w.titles, QStringList());
        QCOMPARE(w.records(), 0);
        QCOMPARE(w.folder.read(kLog), log);
        QCOMPARE(w.folder.read(kSettings), settingsBefore);
    }

    void archiveImportsThenEmptiesTheLog_data()
    {
        QTest::addColumn<QByteArray>("resumeLine");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<int>("records");
        // The log's one line that is not about a connection, when it is read.
        QTest::addColumn<int>("notConnection");

        QTest::newRow("resume line found")
            << kResume << QStringList { kStopServer, kReading, kArchived } << 2 << 0;
        // The note that every line was taken comes between reading and archiving.
        QTest::newRow("resume line not found")
            << QByteArray("a line of the log before it was replaced")
            << QStringList { kStopServer, kReading, QStringLiteral("не найдена"), kArchived } << 3
            << 1;
    }

    void archiveImportsThenEmptiesTheLog()
    {
        QFETCH(QByteArray, resumeLine);
        QFETCH(QStringList, messages);
        QFETCH(int, records);
        QFETCH(int, notConnection);

        const QByteArrayList lines { otherLine(), kResume, connectionLine("10.0.0.1"),
            connectionLine("10.0.0.2") };
        WindowFixture w(lines, resumeLine);
        const QString archive = w.folder.file(QStringLiteral("archive.log"));
        w.folder.write(QStringLiteral("archive.log"), QByteArray(2048, 'o'));
        QVERIFY(w.start());
        w.platform.fileAnswers << archive;
        w.click("Command16");

        QCOMPARE(w.platform.fileDialogs.size(), 1);
        QCOMPARE(w.platform.fileDialogs[0].title,
            QStringLiteral("Выберите файл, куда будет помещен архив Log-файла"));
        QCOMPARE(
            w.platform.fileDialogs[0].filter.description, QStringLiteral("Файлы журналов(*.log)"));
        QCOMPARE(w.platform.fileDialogs[0].filter.pattern, QStringLiteral("*.log"));
        QCOMPARE(w.platform.messages.size(), messages.size());
        for (qsizetype i = 0; i < messages.size(); ++i)
            QVERIFY2(
                w.platform.messages[i].contains(messages[i]), qPrintable(w.platform.messages[i]));

        QCOMPARE(w.records(), records);
        QCOMPARE(w.titles.last(), added(records, notConnection));
        QCOMPARE(w.folder.read(QStringLiteral("archive.log")), logText(lines));
        QCOMPARE(w.folder.read(kLog), lines.last() + "\r\n");
        QCOMPARE(w.savedResumeLine(), lines.last());

        // The first import after archiving finds its resume point at the top.
        w.platform.messages.clear();
        w.click("Command1");
        QCOMPARE(w.titles.last(), added(0));
        QCOMPARE(w.records(), records);
        QCOMPARE(w.savedResumeLine(), lines.last());
        QCOMPARE(w.platform.messages, QStringList());
    }

    // The archive gets the extension the dialog's filter offers when its name has none.
    void archiveNameGetsLogWithoutAnExtension_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("written");
        QTest::newRow("no extension") << "archive"
                                      << "archive.log";
        QTest::newRow("a bare full stop") << "archive."
                                          << "archive.log";
        QTest::newRow("an extension of its own") << "archive.txt"
                                                 << "archive.txt";
        QTest::newRow("a folder with a full stop") << "old.logs/archive"
                                                   << "old.logs/archive.log";
    }

    void archiveNameGetsLogWithoutAnExtension()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, written);
        const QByteArrayList lines { kResume, connectionLine("10.0.0.1") };
        WindowFixture w(lines);
        QVERIFY(QDir(w.folder.path()).mkpath(QStringLiteral("old.logs")));
        QVERIFY(w.start());
        w.platform.fileAnswers << w.folder.file(chosen);
        w.click("Command16");
        QCOMPARE(w.platform.messages.last(), kArchived);
        QCOMPARE(w.folder.read(written), logText(lines));
        if (written != chosen)
            QVERIFY(!w.folder.exists(chosen));
    }

    // The log emptied to its last line and grown again as far as before, with that line's
    // text where it stood then: the next import resumes at the top, not at the old place.
    void archivedLogThatGrowsBackResumesAtItsTop()
    {
        const QByteArray a = connectionLine("10.0.0.1");
        const QByteArray b = connectionLine("10.0.0.2");
        const QByteArray c = connectionLine("10.0.0.3");
        test::TestFolder folder;
        folder.write(kLog, logText({ a, b, a }));
        Database database = openWorkingDatabase(folder.file(QStringLiteral("base.mdb")), {});
        test::ScriptedPlatform platform;
        platform.fileAnswers << folder.file(QStringLiteral("archive.log"));
        MemoryHost host;
        LogCommands commands(platform, host);
        commands.setSource(folder.file(kLog), b);
        QVERIFY(commands.archiveLog(database));
        QCOMPARE(platform.messages.last(), kArchived);
        QCOMPARE(folder.read(kLog), a + "\r\n");

        // The syslog server goes on writing into the emptied file.
        QFile log(folder.file(kLog));
        QVERIFY(log.open(QIODevice::Append));
        log.write(logText({ c, a }));
        log.close();
        const std::optional<ImportResult> next = commands.readLog(database);
        QVERIFY(next);
        QCOMPARE(next->recordsAppended, 2);
        QCOMPARE(test::storedColumn(database, "connsrcip"),
            (QStringList { QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.3"),
                QStringLiteral("10.0.0.1") }));
    }

    // A last line the server is still writing would be lost by emptying the log.
    void archiveRefusedWhileTheLastLineIsUnfinished()
    {
        WindowFixture f({ kResume, connectionLine("10.0.0.1") });
        const QByteArray log = f.folder.read(kLog) + "192.168.0.1 Jun 26 12:34:56 2006 FW kern";
        f.folder.write(kLog, log);
        QVERIFY(f.start());
        f.platform.fileAnswers << f.folder.file(QStringLiteral("archive.log"));
        f.click("Command16");
        QCOMPARE(f.platform.messages.size(), 3);
        QVERIFY(f.platform.messages[2].contains(QStringLiteral("не дописана")));
        QCOMPARE(f.records(), 1);
        QCOMPARE(f.folder.read(kLog), log);
        QVERIFY(!f.folder.exists(QStringLiteral("archive.log")));
    }

    void windowRefusesToStartWhileTheFolderIsLocked()
    {
        WindowFixture w({ kResume });
        const QByteArray settingsBefore = w.folder.read(kSettings);
        {
            AppLock otherWindow(AppLock::windowLockFile(w.folder.appFolder()));
            QCOMPARE(otherWindow.tryLock(), AppLock::Outcome::Taken);
            VirelView view(w.folder.appFolder(), w.platform);
            QCOMPARE(view.startUp(), VirelView::StartOutcome::Quit);
            QCOMPARE(w.platform.messages.size(), 1);
            QVERIFY2(w.platform.messages[0].contains(w.folder.appFolder().path()),
                qPrintable(w.platform.messages[0]));
        }
        QCOMPARE(w.folder.read(kSettings), settingsBefore);
        QVERIFY(!w.folder.exists(QStringLiteral("base.mdb")));
        // Once the import has ended the window starts.
        QVERIFY(w.start());
    }

    // The scheduled import runs while the window is open: the window shows its records
    // by itself, and closing it keeps the line that import stopped at, not the window's
    // older one.
    void commandImportRunsWhileTheWindowRuns()
    {
        WindowFixture w({ kResume, connectionLine("10.0.0.1", "64.0.0.1", 1024) });
        QVERIFY(w.start());
        w.click("Command1");
        QCOMPARE(w.child<QLabel>("OutTrafic")->text(), QStringLiteral("1kb"));

        const QByteArray last = connectionLine("10.0.0.3", "64.0.0.1", 4096);
        w.folder.write(kLog,
            logText({ kResume, connectionLine("10.0.0.1", "64.0.0.1", 1024),
                connectionLine("10.0.0.2", "64.0.0.1", 2048), last }));
        // cron's run of the installed program, in a process of its own.
        const test::ImportApp cron(w.folder.path(), QStringLiteral(VIREL_EXECUTABLE));
        const test::ImportExit exit = cron.run();
        QVERIFY2(exit.isNormal(int(ExitDone)), qPrintable(exit.describe()));
        QCOMPARE(exit.out, QByteArray("Добавлено записей 2\n"));
        QCOMPARE(w.records(), 3);
        QTRY_COMPARE_WITH_TIMEOUT(
            w.child<QLabel>("OutTrafic")->text(), QStringLiteral("7kb"), 2000);
        QCOMPARE(w.view->session().browser().totals().records, 3);

        w.view->close();
        QCOMPARE(w.savedResumeLine(), last);
    }

    // On a server store another process's import, running while the window is open,
    // reaches the window through the server's announcement of its commit: the window
    // shows its records without being touched.
    void serverImportShowsInTheWindowByItself()
    {
        test::ScratchServer server;
        if (!server.isOpen())
            QSKIP("VIREL_TEST_POSTGRES names no test server");
        WindowFixture w({ kResume, connectionLine("10.0.0.1", "64.0.0.1", 1024) });
        w.folder.write(QStringLiteral("database.ini"), server.address().toUtf8());
        QVERIFY(w.start());
        w.click("Command1");
        QCOMPARE(w.child<QLabel>("OutTrafic")->text(), QStringLiteral("1kb"));

        w.folder.write(kLog,
            logText({ kResume, connectionLine("10.0.0.1", "64.0.0.1", 1024),
                connectionLine("10.0.0.2", "64.0.0.1", 2048),
                connectionLine("10.0.0.3", "64.0.0.1", 4096) }));
        // cron's run on the syslog host: another process, another connection.
        const test::ImportApp cron(w.folder.path(), QStringLiteral(VIREL_EXECUTABLE));
        const std::unique_ptr<QProcess> import = cron.start();
        QTRY_COMPARE_WITH_TIMEOUT(
            w.child<QLabel>("OutTrafic")->text(), QStringLiteral("7kb"), 60000);
        const test::ImportExit exit = test::ImportApp::finish(*import);
        QVERIFY2(exit.isNormal(int(ExitDone)), qPrintable(exit.describe()));
        QCOMPARE(exit.out, QByteArray("Добавлено записей 2\n"));
        QCOMPARE(w.view->session().browser().totals().records, 3);
        QVERIFY(!w.folder.exists(QStringLiteral("base.mdb")));
        w.view->close();
    }

    // While another program's write holds the folder, the window starts and "Read LOG"
    // waits for the write instead of failing, the window answering meanwhile; a write that goes on
    // past the wait is told as a busy database, with nothing taken in.
    void readLogWaitsForTheWriterLock()
    {
        WindowFixture w({ kResume, connectionLine("10.0.0.1") });
        // An installation that has its base already: the start makes none.
        openWorkingDatabase(w.folder.file(QStringLiteral("base.mdb")), {});
        {
            // The window starts while a scheduled command writes.
            AppLock scheduled(AppLock::writerLockFile(w.folder.appFolder()));
            QCOMPARE(scheduled.tryLock(), AppLock::Outcome::Taken);
            QVERIFY(w.start());
            w.view->session().setWriterLockWait(std::chrono::milliseconds(100));
            w.click("Command1");
            QCOMPARE(w.platform.messages, QStringList { databaseBusyText() });
            QCOMPARE(w.records(), 0);

            w.platform.messages.clear();
            w.view->session().setWriterLockWait(std::chrono::seconds(60));
            QVERIFY(w.view->readLog());
            QTRY_VERIFY(w.titles.last().startsWith(QStringLiteral("Ждите: в базу пишет")));
            QVERIFY(w.view->session().importRunning());
            QVERIFY(!w.child<QPushButton>("Command1")->isEnabled());
            QVERIFY(!w.child<QPushButton>("Command15")->isEnabled());
        }
        QVERIFY(w.waitUntilIdle());
        QVERIFY(w.child<QPushButton>("Command1")->isEnabled());
        QCOMPARE(w.platform.messages, QStringList());
        QCOMPARE(w.records(), 1);
        QCOMPARE(w.savedResumeLine(), connectionLine("10.0.0.1"));
    }

    // A window closed while its import runs stops the import at a safe point: it rolls
    // back whole, and vl.ini keeps its line. The same while the import still waits for
    // another program's write.
    void closingTheWindowStopsTheImport_data()
    {
        QTest::addColumn<bool>("waitingForTheLock");
        QTest::newRow("reading the log") << false;
        QTest::newRow("waiting for the writer lock") << true;
    }
    void closingTheWindowStopsTheImport()
    {
        QFETCH(bool, waitingForTheLock);
        WindowFixture w(QByteArrayList { kResume } + manyLines(400'000));
        QVERIFY(w.start());
        AppLock scheduled(AppLock::writerLockFile(w.folder.appFolder()));
        if (waitingForTheLock)
            QCOMPARE(scheduled.tryLock(), AppLock::Outcome::Taken);
        QVERIFY(w.view->readLog());
        if (!waitingForTheLock)
            QTRY_VERIFY(w.titles.last().startsWith(QStringLiteral("Добавлено записей")));
        w.view->close();
        QCOMPARE(w.records(), 0);
        QCOMPARE(w.savedResumeLine(), kResume);
        QCOMPARE(w.platform.messages, QStringList());
    }
};

QTEST_MAIN(TestLogCommands)
#include "tst_logcommands.moc"
