#include "core/DayText.h"
#include "core/MainSettings.h"
#include "core/MessageQuote.h"
#include "logimport/ResumePoint.h"
#include "naming/SystemResolver.h"
#include "shell/AppLock.h"
#include "shell/CommandRunner.h"
#include "store/Database.h"
#include "store/ResultSet.h"
#include "store/Schema.h"

#include "CommandEnvironment.h"
#include "LogAppFolder.h"
#include "LogLines.h"
#include "ShortBusyWait.h"
#include "StoredRecords.h"
#include "TestFolder.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

using namespace virel;
using test::connectionLine;
using test::logText;
using test::otherLine;

namespace {

const QString kSettings = QStringLiteral("vl.ini");
const QString kDatabase = QStringLiteral("base.mdb");
const QByteArray kResume = connectionLine("10.0.0.9");

// An app folder whose vl.ini names fw.log beside it, the given resume line and the
// rule LAN.
struct AppFixture : test::LogAppFolder {
    AppFixture(const QByteArrayList& logLines, const QByteArray& resumeLine = kResume)
        : LogAppFolder(logLines, resumeLine)
    {
        settings.filter.rule = QStringLiteral("LAN");
        saveSettings();
    }
};

struct CommandRun {
    int exitCode = -1;
    QString out;
    QString err;
};

CommandRun runOption(const test::TestFolder& folder, const QString& option,
    std::chrono::milliseconds writerWait = kWriterLockWait)
{
    CommandRun run;
    QTextStream out(&run.out);
    QTextStream err(&run.err);
    // Neither the import nor the check asks a resolver.
    run.exitCode = runCommand(
        parseCommandLine({ option }), folder.appFolder(), out, err, systemResolver(), writerWait);
    out.flush();
    err.flush();
    return run;
}

CommandRun runImport(
    const test::TestFolder& folder, std::chrono::milliseconds writerWait = kWriterLockWait)
{
    return runOption(folder, QStringLiteral("--import"), writerWait);
}

// What the command says on failure: one line, ended.
bool isOneLine(const QString& text)
{
    return text.endsWith(u'\n') && text.count(u'\n') == 1 && text.size() > 1;
}

enum class RunDisplay { None, Offscreen };

// Runs the executable without any display, as cron does, or with the offscreen one
// for its window.
QProcess* startExecutable(QObject* parent, const QString& program, const QStringList& arguments,
    RunDisplay display = RunDisplay::None)
{
    auto* process = new QProcess(parent);
    QProcessEnvironment environment = test::commandEnvironment();
    environment.remove(QStringLiteral("VIREL_FOLDER"));
    if (display == RunDisplay::Offscreen)
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process->setProcessEnvironment(environment);
    process->start(program, arguments);
    return process;
}

} // namespace

class TestCommandRunner : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void importsAndMovesTheResumeLine()
    {
        AppFixture app({ otherLine(1), kResume, connectionLine("10.0.0.1"), otherLine(2),
            connectionLine("10.0.0.2") });

        const CommandRun first = runImport(app.folder);
        QCOMPARE(first.exitCode, int(ExitDone));
        QCOMPARE(first.out, QStringLiteral("Добавлено записей 2\n"));
        // The line that is not about a connection is told, so a log of another form is
        // never taken for one without connections.
        QCOMPARE(first.err,
            QStringLiteral(
                "Пропущено строк: не о соединениях 1, о соединениях, но нечитаемых 0\n"));
        QCOMPARE(app.records(), 2);
        MainSettings expected = app.settings;
        expected.resumeLine = connectionLine("10.0.0.2");
        QCOMPARE(app.savedSettings(), expected);

        // Nothing new: nothing appended, the resume line stays.
        const CommandRun second = runImport(app.folder);
        QCOMPARE(second.exitCode, int(ExitDone));
        QCOMPARE(second.out, QStringLiteral("Добавлено записей 0\n"));
        QCOMPARE(app.records(), 2);
        QCOMPARE(app.savedSettings(), expected);

        // The folder is free again for the window.
        AppLock window(app.folder.appFolder().lockFile());
        QCOMPARE(window.tryLock(), AppLock::Outcome::Taken);
    }

    void missingResumeLineIsSaidOnErr()
    {
        AppFixture app({ connectionLine("10.0.0.1"), connectionLine("10.0.0.2") },
            "a line of the log before it was rotated");
        const CommandRun run = runImport(app.folder);
        QCOMPARE(run.exitCode, int(ExitDone));
        QCOMPARE(run.out, QStringLiteral("Добавлено записей 2\n"));
        QVERIFY2(isOneLine(run.err), qPrintable(run.err));
        QCOMPARE(app.records(), 2);
        QCOMPARE(app.savedSettings().resumeLine, connectionLine("10.0.0.2"));
    }

    // The resume line is kept as the log's own bytes, whatever they are, so the next
    // run finds it again.
    void resumeLineOfAnyBytesIsFoundAgain()
    {
        const QByteArray lastLine = otherLine() + QByteArray(" \xcf\xf0\xe8 \0 \xff end", 12);
        AppFixture app({ kResume, connectionLine("10.0.0.1"), lastLine });
        QCOMPARE(runImport(app.folder).out, QStringLiteral("Добавлено записей 1\n"));
        QCOMPARE(app.savedSettings().resumeLine, lastLine);

        const CommandRun again = runImport(app.folder);
        QCOMPARE(again.out, QStringLiteral("Добавлено записей 0\n"));
        QCOMPARE(again.err, QString());
        QCOMPARE(app.records(), 1);
    }

    void notConfigured_data()
    {
        QTest::addColumn<bool>("settingsFileExists");
        QTest::newRow("log not chosen yet") << true;
        QTest::newRow("no settings file") << false;
    }

    void notConfigured()
    {
        QFETCH(bool, settingsFileExists);
        AppFixture app({ kResume, connectionLine("10.0.0.1") });
        if (settingsFileExists) {
            app.folder.write(kSettings, "Virel\r\n[Path to LOG]\r\nEmpty\r\n");
        } else {
            QVERIFY(QFile::remove(app.folder.file(kSettings)));
        }
        const QByteArray settingsBefore = app.folder.read(kSettings);

        const CommandRun run = runImport(app.folder);
        QCOMPARE(run.exitCode, int(ExitNotConfigured));
        QCOMPARE(run.out, QString());
        QVERIFY2(isOneLine(run.err), qPrintable(run.err));
        QCOMPARE(app.folder.exists(kSettings), settingsFileExists);
        QCOMPARE(app.folder.read(kSettings), settingsBefore);
        QVERIFY(!app.folder.exists(kDatabase));
    }

    // Another write going on past the wait (the window's import, another command):
    // the import gives up without touching anything.
    void refusedWhileTheFolderIsLocked()
    {
        AppFixture app({ kResume, connectionLine("10.0.0.1") });
        const QByteArray settingsBefore = app.folder.read(kSettings);
        {
            AppLock writer(AppLock::writerLockFile(app.folder.appFolder()));
            QCOMPARE(writer.tryLock(), AppLock::Outcome::Taken);

            const CommandRun run = runImport(app.folder, std::chrono::milliseconds(50));
            QCOMPARE(run.exitCode, int(ExitFolderBusy));
            QCOMPARE(run.out, QString());
            QVERIFY2(isOneLine(run.err), qPrintable(run.err));
            QVERIFY(run.err.contains(app.folder.appFolder().path()));
            QCOMPARE(app.folder.read(kSettings), settingsBefore);
            QVERIFY(!app.folder.exists(kDatabase));
        }
        // Once the write has ended the command goes ahead.
        QCOMPARE(runImport(app.folder).exitCode, int(ExitDone));
        QCOMPARE(app.records(), 1);
    }

    void failureLeavesEverythingAsItWas_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("base.mdb is not a database") << "junk";
        QTest::newRow("base.mdb of another program") << "foreign";
        QTest::newRow("base.mdb written by a newer version") << "newer";
        QTest::newRow("an insert fails part-way") << "insert";
        QTest::newRow("log file missing") << "no log";
    }

    void failureLeavesEverythingAsItWas()
    {
        QFETCH(QString, damage);
        AppFixture app({ kResume, connectionLine("10.0.0.1"), connectionLine("10.6.6.6"),
            connectionLine("10.0.0.2") });
        const QString databasePath = app.folder.file(kDatabase);
        if (damage == QLatin1String("junk")) {
            app.folder.write(kDatabase, QByteArray(8192, 'j'));
        } else if (damage == QLatin1String("foreign")) {
            Database::open(databasePath, Database::OpenMode::CreateIfMissing)
                .runScript("CREATE TABLE Accounts (name TEXT)");
        } else if (damage == QLatin1String("newer")) {
            openWorkingDatabase(databasePath, {}).runScript("PRAGMA user_version = 99");
        } else if (damage == QLatin1String("insert")) {
            Database database = openWorkingDatabase(databasePath, {});
            test::failInsertsFromMarkedSource(database);
        } else {
            QVERIFY(QFile::remove(app.folder.file(QStringLiteral("fw.log"))));
        }
        const QByteArray settingsBefore = app.folder.read(kSettings);
        const QByteArray databaseBefore = app.folder.read(kDatabase);

        const CommandRun run = runImport(app.folder);
        QCOMPARE(run.exitCode, int(ExitFailed));
        QCOMPARE(run.out, QString());
        QVERIFY2(isOneLine(run.err), qPrintable(run.err));
        QCOMPARE(app.folder.read(kSettings), settingsBefore);
        if (damage == QLatin1String("insert"))
            QCOMPARE(app.records(), 0);
        else if (!databaseBefore.isEmpty())
            QVERIFY(app.folder.read(kDatabase) == databaseBefore);
    }

    // A log path from vl.ini is quoted cut to a readable length, its end kept.
    void longLogPathIsQuotedReadably()
    {
        AppFixture app({ kResume });
        app.settings.logPath = app.folder.file(QString(8 << 20, u'x') + QStringLiteral("/fw.log"));
        app.saveSettings();
        const CommandRun run = runImport(app.folder);
        QCOMPARE(run.exitCode, int(ExitFailed));
        QVERIFY2(isOneLine(run.err), qPrintable(run.err.left(1000)));
        QVERIFY2(run.err.size() < 2 * kQuoteLimit + 200, qPrintable(run.err.left(1000)));
        QVERIFY2(run.err.contains(QStringLiteral("/fw.log: ")), qPrintable(run.err.left(1000)));
    }

    // A reader in the middle of a long read (the report window, a report from cron)
    // neither stops the import nor sees half of it: it keeps reading the records of
    // before until its read ends.
    void commitGoesOnBesideAReader()
    {
        AppFixture app({ kResume, connectionLine("10.0.0.1"), connectionLine("10.0.0.2") });
        Database reader = openWorkingDatabase(app.folder.file(kDatabase), {});
        reader.runScript("BEGIN");
        const auto count = [&reader] {
            Statement reading = reader.prepare("select count(*) from Statistic");
            const std::int64_t records = reading.step() ? reading.int64At(0) : -1;
            reading.reset();
            return records;
        };
        QCOMPARE(count(), 0);

        const CommandRun run = runImport(app.folder);
        QCOMPARE(run.exitCode, int(ExitDone));
        QCOMPARE(run.out, QStringLiteral("Добавлено записей 2\n"));
        QCOMPARE(count(), 0);
        reader.runScript("COMMIT");
        QCOMPARE(count(), 2);
        QCOMPARE(app.savedSettings().resumeLine, connectionLine("10.0.0.2"));
    }

    // Another writer holding the database past the wait (the sqlite3 tool, say) makes
    // the commit fail; vl.ini must keep its old line, so that once the writer lets go
    // the next import takes in every line.
    void commitBlockedByAWriterLosesNothing()
    {
        const test::ShortBusyWait shortWait;
        AppFixture app({ kResume, connectionLine("10.0.0.1"), connectionLine("10.0.0.2") });
        const QByteArray settingsBefore = app.folder.read(kSettings);
        {
            Database writer = openWorkingDatabase(app.folder.file(kDatabase), {});
            writer.runScript("BEGIN IMMEDIATE");
            const CommandRun blocked = runImport(app.folder);
            QCOMPARE(blocked.exitCode, int(ExitFolderBusy));
            QVERIFY2(isOneLine(blocked.err), qPrintable(blocked.err));
            QVERIFY2(blocked.err.contains(QStringLiteral("занята другой программой")),
                qPrintable(blocked.err));
        }
        QCOMPARE(app.folder.read(kSettings), settingsBefore);

        const CommandRun after = runImport(app.folder);
        QCOMPARE(after.out, QStringLiteral("Добавлено записей 2\n"));
        QCOMPARE(app.records(), 2);
        QCOMPARE(app.savedSettings().resumeLine, connectionLine("10.0.0.2"));
    }

    // What the database says of the resume point against line 1 of vl.ini: the file still
    // holding the line the latest import started from means that import committed and was
    // stopped before it rewrote the file.
    void resumeLineIsReconciledWithTheDatabase_data()
    {
        QTest::addColumn<QByteArray>("settingsLine");
        QTest::addColumn<bool>("storedPoint");
        QTest::addColumn<QByteArray>("resumedFrom");
        QTest::addColumn<QString>("out");

        const QByteArray first = connectionLine("10.0.0.1");
        const QByteArray head = connectionLine("10.0.0.5");
        const QByteArray byteOrderMark = "\xEF\xBB\xBF";
        QTest::newRow("no import stored a point yet: vl.ini holds")
            << first << false << first << QStringLiteral("Добавлено записей 1\n");
        QTest::newRow("vl.ini agrees with the database")
            << first << true << first << QStringLiteral("Добавлено записей 1\n");
        QTest::newRow("stopped before vl.ini was rewritten: the database wins")
            << kResume << true << first << QStringLiteral("Добавлено записей 1\n");
        QTest::newRow("the user's own edit naming a line of the log holds")
            << head << true << head << QStringLiteral("Добавлено записей 3\n");
        QTest::newRow("a line 1 the log does not hold gives way to the database's")
            << QByteArray("user edit") << true << first << QStringLiteral("Добавлено записей 1\n");
        QTest::newRow("a byte-order mark before line 1 is no part of it")
            << byteOrderMark + first << false << first << QStringLiteral("Добавлено записей 1\n");
    }

    void resumeLineIsReconciledWithTheDatabase()
    {
        QFETCH(QByteArray, settingsLine);
        QFETCH(bool, storedPoint);
        QFETCH(QByteArray, resumedFrom);
        QFETCH(QString, out);

        AppFixture app({ connectionLine("10.0.0.5"), kResume, connectionLine("10.0.0.1"),
                           connectionLine("10.0.0.2") },
            settingsLine);
        if (storedPoint) {
            // As an import from kResume to 10.0.0.1 leaves it.
            Database database = openWorkingDatabase(app.folder.file(kDatabase), {});
            storeResumePoint(database, { connectionLine("10.0.0.1"), kResume, {} });
        }
        const CommandRun run = runImport(app.folder);
        QCOMPARE(run.exitCode, int(ExitDone));
        QCOMPARE(run.out, out);
        Database database = Database::open(app.folder.file(kDatabase));
        QCOMPARE(readResumePoint(database)->previousLine, resumedFrom);
        QCOMPARE(app.savedSettings().resumeLine, connectionLine("10.0.0.2"));
    }

    // A lock file left by a process that was killed holds nothing, even where it names a
    // process that is alive now (the system hands process ids on).
    void leftLockFileHoldsNothing()
    {
        AppFixture app({ kResume, connectionLine("10.0.0.1") });
        app.folder.write(QStringLiteral("virel-traffic.lock"),
            QByteArray::number(QCoreApplication::applicationPid())
                + "\nvirel-traffic\nlocalhost\n");
        const CommandRun run = runImport(app.folder);
        QCOMPARE(run.exitCode, int(ExitDone));
        QCOMPARE(app.records(), 1);
    }

    // A folder the lock file cannot be made in is not "in use": say what is wrong.
    void lockFileThatCannotBeMadeIsSaidSo()
    {
        test::TestFolder folder;
        const QString gone = folder.file(QStringLiteral("removed"));
        CommandRun run;
        QTextStream out(&run.out);
        QTextStream err(&run.err);
        run.exitCode = runCommand(
            parseCommandLine({ QStringLiteral("--import") }), AppFolder(gone), out, err);
        err.flush();
        QCOMPARE(run.exitCode, int(ExitFolderBusy));
        QVERIFY2(run.err.contains(QStringLiteral("нельзя создать файл блокировки")),
            qPrintable(run.err));
        QVERIFY(!run.err.contains(QStringLiteral("занята")));
    }

    // The installed program, copied into the app folder it works on, run without a display.
    void executableImportsWithoutADisplay()
    {
        AppFixture app(
            { kResume, connectionLine("10.0.0.1"), otherLine(), connectionLine("10.0.0.2") });
        const QString program = app.folder.file(QStringLiteral("virel-traffic"));
        QVERIFY(QFile::copy(QStringLiteral(VIREL_EXECUTABLE), program));

        QProcess* process = startExecutable(this, program, { QStringLiteral("--import") });
        QVERIFY(process->waitForFinished(60000));
        QCOMPARE(process->exitStatus(), QProcess::NormalExit);
        QCOMPARE(QString::fromUtf8(process->readAllStandardError()),
            QStringLiteral(
                "Пропущено строк: не о соединениях 1, о соединениях, но нечитаемых 0\n"));
        QCOMPARE(QString::fromUtf8(process->readAllStandardOutput()),
            QStringLiteral("Добавлено записей 2\n"));
        QCOMPARE(process->exitCode(), 0);
        QCOMPARE(app.records(), 2);
        QCOMPARE(app.savedSettings().resumeLine, connectionLine("10.0.0.2"));

        // A write of this test process holds the folder: the program waits for it to
        // end instead of refusing, then imports.
        AppLock writer(AppLock::writerLockFile(app.folder.appFolder()));
        QCOMPARE(writer.tryLock(), AppLock::Outcome::Taken);
        app.folder.write(QStringLiteral("fw.log"),
            logText({ kResume, connectionLine("10.0.0.1"), otherLine(), connectionLine("10.0.0.2"),
                connectionLine("10.0.0.3") }));
        const QByteArray settingsBefore = app.folder.read(kSettings);
        QProcess* waiting = startExecutable(this, program, { QStringLiteral("--import") });
        QVERIFY(waiting->waitForStarted(60000));
        QVERIFY(!waiting->waitForFinished(500));
        QCOMPARE(app.folder.read(kSettings), settingsBefore);
        QCOMPARE(app.records(), 2);
        writer.unlock();
        QVERIFY(waiting->waitForFinished(60000));
        QCOMPARE(QString::fromUtf8(waiting->readAllStandardError()), QString());
        QCOMPARE(waiting->exitCode(), int(ExitDone));
        QCOMPARE(app.records(), 3);
    }

    // The window holds its lock while it runs, and the scheduled import runs beside it;
    // a window that was killed leaves its lock file behind, and nothing holds the folder.
    void executableTakesOverTheLockOfAKilledWindow()
    {
        AppFixture app({ kResume, connectionLine("10.0.0.1") });
        const QString program = app.folder.file(QStringLiteral("virel-traffic"));
        QVERIFY(QFile::copy(QStringLiteral(VIREL_EXECUTABLE), program));
        const QString lockFile = app.folder.appFolder().lockFile();

        QProcess* window = startExecutable(this, program, {}, RunDisplay::Offscreen);
        QVERIFY(window->waitForStarted(60000));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(lockFile).size() > 0, 60000);
        QProcess* import = startExecutable(this, program, { QStringLiteral("--import") });
        QVERIFY(import->waitForFinished(60000));
        QCOMPARE(QString::fromUtf8(import->readAllStandardError()), QString());
        QCOMPARE(import->exitCode(), int(ExitDone));
        QCOMPARE(QString::fromUtf8(import->readAllStandardOutput()),
            QStringLiteral("Добавлено записей 1\n"));
        QCOMPARE(app.records(), 1);
        QCOMPARE(window->state(), QProcess::Running);

        window->kill();
        QVERIFY(window->waitForFinished(60000));
        QVERIFY(QFileInfo::exists(lockFile));
        AppLock next(AppLock::windowLockFile(app.folder.appFolder()));
        QCOMPARE(next.tryLock(), AppLock::Outcome::Taken);
    }

    // A new installation's first window and a scheduled import starting at the same
    // moment: only one of them makes base.mdb, and the import stores its record in it.
    void windowAndImportMakeOneDatabase()
    {
        for (int trial = 0; trial < 5; ++trial) {
            AppFixture app({ kResume, connectionLine("10.0.0.1") });
            const QString program = app.folder.file(QStringLiteral("virel-traffic"));
            QVERIFY(QFile::copy(QStringLiteral(VIREL_EXECUTABLE), program));
            QProcess* window = startExecutable(this, program, {}, RunDisplay::Offscreen);
            // The window has its lock and is about to make base.mdb.
            const QString lockFile = app.folder.appFolder().lockFile();
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(lockFile).size() > 0, 60000);
            QProcess* import = startExecutable(this, program, { QStringLiteral("--import") });
            QVERIFY(import->waitForFinished(60000));
            QCOMPARE(QString::fromUtf8(import->readAllStandardError()), QString());
            QCOMPARE(import->exitCode(), int(ExitDone));
            QCOMPARE(window->state(), QProcess::Running);
            window->kill();
            QVERIFY(window->waitForFinished(60000));
            QCOMPARE(app.records(), 1);
            Database database = Database::open(app.folder.file(kDatabase));
            Statement check = database.prepare("PRAGMA integrity_check");
            QVERIFY(check.step());
            QCOMPARE(check.valueAt(0).toString(), QStringLiteral("ok"));
        }
    }

    // --check finds day summaries that differ from their records, rebuilds them and
    // says so with exit code 1; a check of a sound base says that and exits 0.
    void checkRebuildsWhatDiffers()
    {
        AppFixture app({ kResume, connectionLine("10.0.0.1"), connectionLine("10.0.0.2") });
        QCOMPARE(runImport(app.folder).exitCode, int(ExitDone));
        const QString sound
            = QStringLiteral("Целостность базы: ok\nСводки по дням совпадают с записями\n");
        CommandRun check = runOption(app.folder, QStringLiteral("--check"));
        QCOMPARE(check.err, QString());
        QCOMPARE(check.out, sound);
        QCOMPARE(check.exitCode, int(ExitDone));

        QString day;
        {
            Database db = Database::open(app.folder.file(kDatabase));
            day = ResultSet::query(db, "select day from SourceDay").value(0, 0).toString();
            db.runScript("update SourceDay set termsent = termsent + 1");
        }
        check = runOption(app.folder, QStringLiteral("--check"));
        QCOMPARE(check.out,
            QStringLiteral("Целостность базы: ok\nСводки за %1 расходились с записями и "
                           "построены заново\n")
                .arg(writeDayText(QDate::fromString(day, QStringLiteral("yyyy-MM-dd")))));
        QCOMPARE(check.exitCode, int(ExitFailed));
        QCOMPARE(runOption(app.folder, QStringLiteral("--check")).out, sound);

        // Only an existing base is checked: none is made for it.
        test::TestFolder empty;
        check = runOption(empty, QStringLiteral("--check"));
        QCOMPARE(check.exitCode, int(ExitFailed));
        QVERIFY(isOneLine(check.err));
        QVERIFY(!QFileInfo::exists(empty.file(kDatabase)));
    }

    // On a terminal the import keeps a line of its progress on standard error and takes
    // it away at the end; the pipes of the test above get none of it.
    void executableShowsProgressOnATerminal()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("script")).isEmpty())
            QSKIP("script (util-linux) is needed to give the program a terminal");
        QByteArrayList lines { kResume };
        for (int i = 0; i < 250; ++i)
            lines << connectionLine("10.0.1." + QByteArray::number(i % 250));
        AppFixture app(lines);
        const QString program = app.folder.file(QStringLiteral("virel-traffic"));
        QVERIFY(QFile::copy(QStringLiteral(VIREL_EXECUTABLE), program));

        // script runs the command on a terminal of its own and copies what it shows.
        QProcess* process = startExecutable(this, QStringLiteral("script"),
            { QStringLiteral("-qec"), program + QStringLiteral(" --import"),
                QStringLiteral("/dev/null") });
        QVERIFY(process->waitForFinished(60000));
        QCOMPARE(process->exitCode(), 0);
        const QString shown = QString::fromUtf8(process->readAllStandardOutput());
        QVERIFY2(shown.contains(QStringLiteral("\rпрочитано строк: 100")), qPrintable(shown));
        // The line is wiped before the result, which starts a clean line.
        QVERIFY2(
            shown.endsWith(QStringLiteral("\r\x1b[KДобавлено записей 250\r\n")), qPrintable(shown));
        QCOMPARE(app.records(), 250);
    }

    void helpExitsZero()
    {
        QProcess* process
            = startExecutable(this, QStringLiteral(VIREL_EXECUTABLE), { QStringLiteral("--help") });
        QVERIFY(process->waitForFinished(60000));
        QCOMPARE(process->exitCode(), 0);
        const QString help = QString::fromUtf8(process->readAllStandardOutput());
        QVERIFY2(help.contains(QStringLiteral("--import")), qPrintable(help));
        QCOMPARE(process->readAllStandardError(), QByteArray());
    }
};

QTEST_GUILESS_MAIN(TestCommandRunner)
#include "tst_commandrunner.moc"
