#include "archive/ArchiveRun.h"
#include "archive/ArchiveTexts.h"
#include "browser/RowSource.h"
#include "core/AppError.h"
#include "core/Clock.h"
#include "core/DayText.h"
#include "core/MainSettings.h"
#include "logimport/ImportTexts.h"
#include "shell/AppLock.h"
#include "shell/MainSession.h"
#include "store/Database.h"
#include "store/ResultSet.h"
#include "store/Schema.h"
#include "store/StoreTexts.h"
#include "store/Transaction.h"
#include "store/server/TrafficChange.h"

#include "LogAppFolder.h"
#include "LogLines.h"
#include "ScratchServer.h"
#include "ScriptedPlatform.h"
#include "StoredRecords.h"
#include "TestFolder.h"
#include "TrafficRecords.h"

#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

using namespace virel;
using test::connectionLine;

namespace {

const QByteArray kResume = connectionLine("10.0.0.9");

// An app folder with the empty template, fw.log and vl.ini naming it.
struct SessionFolder : test::LogAppFolder {
    explicit SessionFolder(const QByteArrayList& logLines, const QString& logPath = {})
        : LogAppFolder(logLines, kResume, logPath)
    {
        test::makeEmptyTemplate(folder);
    }
};

// A result whose rows the database never gives.
class FailingRows : public RowSource {
public:
    QStringList columnNames() const override { return { QStringLiteral("id") }; }
    int rowCount() const override { return 10; }
    QList<QVariantList> readRows(int, int) override
    {
        throw AppError(QStringLiteral("disk I/O error"));
    }
};

bool waitUntilIdle(const MainSession& session)
{
    return QTest::qWaitFor([&session] { return session.isIdle(); }, 60000);
}

} // namespace

class TestMainSession : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The whole life of a session, without a window: start-up, an import, a refresh, an
    // archive run and the close.
    void startImportRefreshArchiveAndClose()
    {
        const QByteArray last = connectionLine("10.0.0.1", "64.0.0.1", 2048);
        SessionFolder app(
            { kResume, connectionLine("10.0.0.1", "64.0.0.1", 1024), test::otherLine(), last });
        test::ScriptedPlatform platform;
        MainSession session(app.folder.appFolder(), platform, Clock::system());
        QStringList titles;
        connect(&session, &MainSession::progressed, this, [&](const QString& t) { titles << t; });
        QSignalSpy refreshed(&session, &MainSession::refreshed);
        QSignalSpy importRunning(&session, &MainSession::importRunningChanged);

        QCOMPARE(session.begin(), MainSession::StartOutcome::Running);
        QCOMPARE(session.settingsRead().resumeLine, kResume);
        QCOMPARE(session.open(), MainSession::StartOutcome::Running);
        session.RefTab();
        QVERIFY(waitUntilIdle(session));
        QCOMPARE(refreshed.count(), 1);
        QCOMPARE(session.browser().totals().records, 0);

        QVERIFY(session.readLog());
        QVERIFY(session.importRunning());
        QVERIFY2(!session.readLog(), "a second import while one runs");
        QVERIFY(waitUntilIdle(session));
        QCOMPARE(platform.messages, QStringList());
        QCOMPARE(
            titles.first(), QStringLiteral("Поиск точки восстановления в Log-файле. Ждите..."));
        QCOMPARE(titles.last(),
            QStringLiteral("Добавлено записей 2. Пропущено строк: не о соединениях 1, о "
                           "соединениях, но нечитаемых 0"));
        QCOMPARE(importRunning.count(), 2);
        QCOMPARE(app.records(), 2);
        QCOMPARE(app.savedResumeLine(), last);
        // The import's own refresh.
        QCOMPARE(refreshed.count(), 2);
        QCOMPARE(session.browser().totals().records, 2);
        QCOMPARE(session.browser().totals().outgoing, QStringLiteral("3kb"));
        QCOMPARE(session.browser().model().rowCount(), 2);

        // "Архивация базы" from 26.06.2006 to 27.06.2006: the day's two records become
        // one summary, with the same totals.
        QCOMPARE(session.archiveRefusal(), QString());
        ArchiveRun::Hooks hooks;
        hooks.releaseDatabase = [&session] { session.releaseForArchive(); };
        hooks.holdWriting = [&session] { return session.holdWriterForArchive(); };
        hooks.releaseWriting = [&session] { session.releaseWriterAfterArchive(); };
        const ArchiveOutcome archived = runArchive(app.folder.appFolder(), Clock::system(),
            { QDate(2006, 6, 26), QDate(2006, 6, 27) }, std::move(hooks));
        QVERIFY2(archived.replaced, qPrintable(archiveFailureText(archived)));
        session.reopenAfterArchive();
        QVERIFY(waitUntilIdle(session));
        QCOMPARE(session.browser().totals().records, 1);
        QCOMPARE(session.browser().totals().outgoing, QStringLiteral("3kb"));
        // The writer lock the run held is free again.
        AppLock writer(AppLock::writerLockFile(app.folder.appFolder()));
        QCOMPARE(writer.tryLock(), AppLock::Outcome::Taken);
        writer.unlock();

        session.shutdown();
        QCOMPARE(app.savedResumeLine(), last);
        QCOMPARE(platform.messages, QStringList());
    }

    // The one rule for refusing an archive run: every reader or writer of base.mdb in
    // this process, and a write of another process.
    void archiveRefusal_data()
    {
        QTest::addColumn<int>("holder");
        QTest::addColumn<QString>("said");
        QTest::newRow("report window open") << 0 << "окно отчетов";
        QTest::newRow("address-name window shown") << 1 << "Имена IP";
        QTest::newRow("naming run after its window closed") << 2 << "поиска имен";
        QTest::newRow("import going on") << 3 << "чтения Log-файла";
        QTest::newRow("scheduled command writing") << 4 << "по расписанию";
    }
    void archiveRefusal()
    {
        QFETCH(int, holder);
        QFETCH(QString, said);
        SessionFolder app({ kResume, connectionLine("10.0.0.1") });
        test::ScriptedPlatform platform;
        MainSession session(app.folder.appFolder(), platform, Clock::system());
        QCOMPARE(session.begin(), MainSession::StartOutcome::Running);
        QCOMPARE(session.open(), MainSession::StartOutcome::Running);
        OtherDatabaseWork other;
        other.reportWindowOpen = holder == 0;
        other.namesWindowShown = holder == 1;
        other.namingRunGoingOn = holder == 2;
        session.setOtherWork([&other] { return other; });
        AppLock scheduled(AppLock::writerLockFile(app.folder.appFolder()));
        QCOMPARE(scheduled.tryLock(), AppLock::Outcome::Taken);
        if (holder == 3)
            QVERIFY(session.readLog()); // waits for the scheduled command's lock

        // The writer lock is asked for last, when the run starts.
        const QString refusal
            = holder == 4 ? session.holdWriterForArchive() : session.archiveRefusal();
        QVERIFY2(refusal.contains(said), qPrintable(refusal));
        scheduled.unlock();
        QVERIFY(waitUntilIdle(session));
        other = {};
        QCOMPARE(session.archiveRefusal(), QString());
        QCOMPARE(session.holdWriterForArchive(), QString());
        // While the run holds the writer lock the session's own import may not start.
        QVERIFY(!session.readLog());
        session.releaseForArchive();
        session.releaseWriterAfterArchive();
        session.reopenAfterArchive();
        QVERIFY(waitUntilIdle(session));
        QVERIFY(session.readLog());
        QVERIFY(waitUntilIdle(session));
        session.shutdown();
    }

    // Another process's commit is noticed by itself and refreshes the grid, keeping the
    // record that was current where it is still among the rows, and the clipboard.
    void anotherProcessesChangeKeepsTheCurrentRecord_data()
    {
        QTest::addColumn<bool>("recordGone");
        QTest::newRow("an earlier record added") << false;
        QTest::newRow("the current record removed") << true;
    }
    void anotherProcessesChangeKeepsTheCurrentRecord()
    {
        QFETCH(bool, recordGone);
        SessionFolder app({ kResume, connectionLine("10.0.0.1"), connectionLine("10.0.0.2"),
            connectionLine("10.0.0.3") });
        test::ScriptedPlatform platform;
        MainSession session(app.folder.appFolder(), platform, Clock::system());
        session.setShownValues([](MainSettings& shown) {
            shown.filter.sortList = QStringList { QStringLiteral("date") };
        });
        session.setChangeCheckInterval(std::chrono::milliseconds(20));
        QCOMPARE(session.begin(), MainSession::StartOutcome::Running);
        QCOMPARE(session.open(), MainSession::StartOutcome::Running);
        QVERIFY(session.readLog());
        QVERIFY(waitUntilIdle(session));
        QCOMPARE(session.browser().model().rowCount(), 3);
        const qint64 current = session.browser().model().index(1, 0).data().toLongLong();
        session.setCurrentKey([current] { return std::optional<std::int64_t>(current); });

        QSignalSpy refreshed(&session, &MainSession::refreshed);
        platform.clipboard = QStringLiteral("the user's own text");
        {
            Database other = Database::open(app.folder.file(QStringLiteral("base.mdb")));
            if (recordGone)
                other.execute("DELETE FROM Statistic WHERE id = ?", { current });
            else
                test::addTraffic(other, { QStringLiteral("2006-06-26 01:00:00"), "10.0.0.4" });
        }
        // Not while a naming run of this process goes on: once it has ended.
        OtherDatabaseWork other;
        other.namingRunGoingOn = true;
        session.setOtherWork([&other] { return other; });
        QVERIFY(!refreshed.wait(200));
        other.namingRunGoingOn = false;
        QVERIFY(refreshed.wait(5000));
        QCOMPARE(refreshed.last().at(0).toInt(), recordGone ? -1 : 2);
        QCOMPARE(session.browser().model().rowCount(), recordGone ? 2 : 4);
        // A refresh the user did not ask for leaves the clipboard alone.
        QCOMPARE(platform.clipboard, QStringLiteral("the user's own text"));
        if (!recordGone)
            QCOMPARE(session.browser().model().index(2, 0).data().toLongLong(), current);
        session.shutdown();
    }

    // On a server store the window learns of another desktop's commit from the server's
    // announcement and refreshes by itself: a scheduled --import of another process,
    // and a write of another connection; one rolled back announces nothing.
    void serverStoreChangeRefreshesTheGrid()
    {
        test::ScratchServer server;
        if (!server.isOpen())
            QSKIP("VIREL_TEST_POSTGRES names no test server");
        SessionFolder app({ kResume, connectionLine("10.0.0.1"), connectionLine("10.0.0.2") });
        app.folder.write(QStringLiteral("database.ini"), server.address().toUtf8());
        test::ScriptedPlatform platform;
        MainSession session(app.folder.appFolder(), platform, Clock::system());
        session.setChangeCheckInterval(std::chrono::milliseconds(20));
        QCOMPARE(session.begin(), MainSession::StartOutcome::Running);
        QCOMPARE(session.open(), MainSession::StartOutcome::Running);
        QCOMPARE(platform.messages, QStringList());
        session.RefTab();
        QVERIFY(waitUntilIdle(session));
        QCOMPARE(session.browser().model().rowCount(), 0);

        QSignalSpy refreshed(&session, &MainSession::refreshed);
        QProcess import;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        import.setProcessEnvironment(environment);
        import.start(QStringLiteral(VIREL_EXECUTABLE),
            { QStringLiteral("--folder"), app.folder.path(), QStringLiteral("--import") });
        QVERIFY(import.waitForFinished(60000));
        QCOMPARE(import.exitCode(), 0);
        QVERIFY(refreshed.wait(5000));
        QCOMPARE(session.browser().model().rowCount(), 2);
        QCOMPARE(session.browser().totals().records, 2);
        QVERIFY(!app.folder.exists(QStringLiteral("base.mdb")));

        Database other = Database::connect(StoreLocation::server(server.address()));
        const auto write = [&other](const char* source, bool keep) {
            Transaction transaction(other);
            test::addTraffic(other, { QStringLiteral("2006-06-26 01:00:00"), source });
            announceTrafficChange(other.serverConnection());
            if (keep)
                transaction.commit();
        };
        write("10.0.0.4", false);
        QVERIFY(!refreshed.wait(300));
        write("10.0.0.5", true);
        QVERIFY(refreshed.wait(5000));
        QCOMPARE(session.browser().model().rowCount(), 3);
        session.shutdown();
    }

    // On a server store the window's archive run lets go of nothing: the report and the
    // address-name windows may stay open, the main connection stays open through the
    // run, and the grid shows the archived records after it.
    void serverStoreArchivesWithTheWindowOpen()
    {
        test::ScratchServer server;
        if (!server.isOpen())
            QSKIP("VIREL_TEST_POSTGRES names no test server");
        SessionFolder app({ kResume, connectionLine("10.0.0.1"), connectionLine("10.0.0.1") });
        app.folder.write(QStringLiteral("database.ini"), server.address().toUtf8());
        test::ScriptedPlatform platform;
        MainSession session(app.folder.appFolder(), platform, Clock::system());
        QCOMPARE(session.begin(), MainSession::StartOutcome::Running);
        QCOMPARE(session.open(), MainSession::StartOutcome::Running);
        QVERIFY(session.readLog());
        QVERIFY(waitUntilIdle(session));
        QCOMPARE(session.browser().model().rowCount(), 2);

        OtherDatabaseWork other;
        other.reportWindowOpen = true;
        other.namesWindowShown = true;
        session.setOtherWork([&other] { return other; });
        QCOMPARE(session.archiveRefusal(), QString());
        QCOMPARE(session.holdWriterForArchive(), QString());
        ArchiveRun::Hooks hooks;
        int releases = 0;
        hooks.releaseDatabase = [&] {
            ++releases;
            session.releaseForArchive();
        };
        const QDate day = *readStoredDay(
            server.connection().run("SELECT min(date) FROM Statistic").textAt(0, 0).left(10));
        const ArchiveOutcome outcome = runArchive(
            app.folder.appFolder(), Clock::system(), { day, day.addDays(1) }, std::move(hooks));
        session.releaseWriterAfterArchive();
        QVERIFY2(outcome.replaced, qPrintable(archiveFailureText(outcome)));
        QCOMPARE(releases, 0);
        QVERIFY(session.state().mainConnection.isOpen());
        session.reopenAfterArchive();
        QVERIFY(waitUntilIdle(session));
        QCOMPARE(session.browser().model().rowCount(), 1);
        QCOMPARE(session.browser().totals().records, 1);
        session.shutdown();
    }

    // On a server store the window's import that finds another desktop's writer at work
    // waits under the same title as for this folder's own commands, and imports once the
    // other has committed; the window closed meanwhile ends the wait, nothing written.
    void serverImportWaitsForAnotherDesktopsWriter_data()
    {
        QTest::addColumn<bool>("closed");
        QTest::newRow("the other commits") << false;
        QTest::newRow("the window is closed") << true;
    }

    void serverImportWaitsForAnotherDesktopsWriter()
    {
        QFETCH(bool, closed);
        test::ScratchServer server;
        if (!server.isOpen())
            QSKIP("VIREL_TEST_POSTGRES names no test server");
        SessionFolder app({ kResume, connectionLine("10.0.0.1"), connectionLine("10.0.0.2") });
        app.folder.write(QStringLiteral("database.ini"), server.address().toUtf8());
        test::ScriptedPlatform platform;
        MainSession session(app.folder.appFolder(), platform, Clock::system());
        QStringList titles;
        connect(&session, &MainSession::progressed, this, [&](const QString& t) { titles << t; });
        QCOMPARE(session.begin(), MainSession::StartOutcome::Running);
        QCOMPARE(session.open(), MainSession::StartOutcome::Running);

        Database other = Database::connect(StoreLocation::server(server.address()));
        std::optional<Transaction> otherWriter(std::in_place, other);
        QVERIFY(session.readLog());
        QTRY_VERIFY_WITH_TIMEOUT(titles.contains(otherWriterWaitText()), 30000);
        if (closed) {
            session.shutdown();
            otherWriter.reset();
        } else {
            otherWriter->commit();
            QVERIFY(waitUntilIdle(session));
        }
        QCOMPARE(ResultSet::query(other, "select count(*) from Statistic").value(0, 0).toLongLong(),
            closed ? 0 : 2);
        QCOMPARE(platform.messages, QStringList());
        session.shutdown();
    }

    // While the address-name window's replacement rewrites the records, a scheduled
    // command waits for the writer lock instead of meeting a busy database.
    void replacementHoldsTheWriterLock()
    {
        SessionFolder app({ kResume });
        test::ScriptedPlatform platform;
        MainSession session(app.folder.appFolder(), platform, Clock::system());
        QCOMPARE(session.begin(), MainSession::StartOutcome::Running);
        QCOMPARE(session.open(), MainSession::StartOutcome::Running);
        AppLock scheduled(AppLock::writerLockFile(app.folder.appFolder()));
        session.setReplacementRunning(true);
        QCOMPARE(scheduled.tryLock(), AppLock::Outcome::InUse);
        session.setReplacementRunning(true);
        session.setReplacementRunning(false);
        QCOMPARE(scheduled.tryLock(), AppLock::Outcome::Taken);
    }

    // The first run is decided before any database is opened.
    void firstRunOpensNoDatabase()
    {
        SessionFolder app({ kResume }, MainSettings::firstRunMarker());
        test::ScriptedPlatform platform;
        platform.fileAnswers << app.folder.file(QStringLiteral("fw.log"));
        MainSession session(app.folder.appFolder(), platform, Clock::system());
        QCOMPARE(session.begin(), MainSession::StartOutcome::Running);
        QCOMPARE(session.open(), MainSession::StartOutcome::Quit);
        QVERIFY(!session.isStarted());
        QCOMPARE(platform.messages.size(), 2);
        QVERIFY(!app.folder.exists(QStringLiteral("base.mdb")));
        QCOMPARE(readMainSettingsFile(app.folder.file(QStringLiteral("vl.ini"))).logPath,
            app.folder.file(QStringLiteral("fw.log")));
    }

    // Records another program wrote whose byte sum 64 bits cannot hold: the refresh
    // says why the grid is empty instead of showing totals that wrapped round.
    void byteSumPastSixtyFourBitsIsTold()
    {
        SessionFolder app({ kResume });
        test::ScriptedPlatform platform;
        MainSession session(app.folder.appFolder(), platform, Clock::system());
        QCOMPARE(session.begin(), MainSession::StartOutcome::Running);
        QCOMPARE(session.open(), MainSession::StartOutcome::Running);
        {
            constexpr qint64 largest = std::numeric_limits<qint64>::max();
            Database other = Database::open(app.folder.file(QStringLiteral("base.mdb")));
            for (const char* date : { "2006-06-26 09:00:00", "2006-06-26 10:00:00" })
                test::addTraffic(other, { date, "alpha", {}, largest, largest });
        }
        session.RefTab();
        QVERIFY(waitUntilIdle(session));
        QVERIFY(!platform.messages.isEmpty());
        QCOMPARE(platform.messages.front(),
            QStringLiteral("Не удалось показать записи:\n") + byteSumTooLargeText());
        // The cleared captions.
        QCOMPARE(session.browser().totals().records, 0);
        QCOMPARE(session.browser().totals().outgoing, QStringLiteral("0"));
        QCOMPARE(session.browser().model().rowCount(), 0);
        session.shutdown();
    }

    // A page of the grid the database does not give stays empty; the user is told once,
    // after the grid's paint, not at each of the repaints that try it again.
    void gridReadFailureIsToldOnce()
    {
        SessionFolder app({ kResume });
        test::ScriptedPlatform platform;
        MainSession session(app.folder.appFolder(), platform, Clock::system());
        QCOMPARE(session.begin(), MainSession::StartOutcome::Running);
        ResultModel& grid = session.browser().model();
        grid.setSource(std::make_unique<FailingRows>());
        QVERIFY(!grid.data(grid.index(0, 0)).isValid());
        QVERIFY(!grid.data(grid.index(0, 0)).isValid());
        QCOMPARE(platform.messages, QStringList());
        QTRY_COMPARE(platform.messages.size(), 1);
        QVERIFY2(
            platform.messages.front().startsWith(QStringLiteral("Не удалось прочитать базу данных"))
                && platform.messages.front().endsWith(QStringLiteral(":\ndisk I/O error")),
            qPrintable(platform.messages.front()));
        QTest::qWait(50);
        QCOMPARE(platform.messages.size(), 1);
        grid.clear();
    }
};

QTEST_GUILESS_MAIN(TestMainSession)
#include "tst_mainsession.moc"
