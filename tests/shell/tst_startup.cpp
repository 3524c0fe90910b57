/*
 * Drives VirelView through program starts in a test folder, from the first-run question to the
 * save on closing. A test typically writes the files the start will find, scripts the file
 * dialog's answers in a ScriptedPlatform, calls startUp(), and compares the outcome, the messages
 * and the files left behind. Where a second start follows the first run, the first view is
 * destroyed before the next one is made, so only the files carry state between them. Tests that
 * import the log wait for the session to be idle before they look at the results. The caption and
 * Enter tests skip startUp(), as the constructor alone builds the controls.
 */
#include "core/MainSettings.h"
#include "reports/OtchetFrm.h"
#include "shell/VirelView.h"
#include "store/Database.h"
#include "store/ResultSet.h"

#include "FixedClock.h"
#include "LogLines.h"
#include "ScriptedPlatform.h"
#include "StoredRecords.h"
#include "TestFolder.h"
#include "WindowTest.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

using namespace virel;

namespace {

// Compared as whole strings and in order, so a changed word, an extra message or a swapped order
// fails the first-run tests.
const QString kFirstRunMessage = QStringLiteral(
    "Программа запущена впервые. Вам необходимо указать путь к SysLog файлу tftpd32 сервера");
const QString kRestartMessage
    = QStringLiteral("Необходимо перезапустить программу, что бы изменения вступили в силу");

// 26 June 2006 at noon: the day of connectionLine()'s records.
test::FixedClock twentySixthOfJune()
{
    // Noon keeps the moment well inside the day, so the day's bounds 00:00:00 and 23:59:59 cannot
    // be mistaken for the clock's own time.
    return test::FixedClock(QDateTime(QDate(2006, 6, 26), QTime(12, 0)));
}

// Holds the word Empty on the line where a configured file has the log's path. With these bytes
// startUp() asks for the log and returns Quit; with a path there it goes on to the database.
QByteArray shippedSettings()
{
    return "Virel\r\n[Path to LOG]\r\nEmpty\r\n";
}

} // namespace

class TestStartUp : public test::WindowTest {
    Q_OBJECT

private Q_SLOTS:
    void firstRunAsksForTheLogThenEnds()
    {
        test::TestFolder folder;
        folder.write(QStringLiteral("vl.ini"), shippedSettings());
        // The two source addresses differ, so the stored column shows which line was imported and
        // in what order. Losing the first line would leave only 192.168.0.12.
        const QByteArrayList lines
            = { test::connectionLine("192.168.0.11"), test::connectionLine("192.168.0.12") };
        folder.write(QStringLiteral("fw.log"), test::logText(lines));
        test::ScriptedPlatform platform;
        platform.fileAnswers << folder.file(QStringLiteral("fw.log"));

        {
            // The inner scope destroys this view before vl.ini is read and before the second view
            // starts on the same folder.
            VirelView view(folder.appFolder(), platform);
            QCOMPARE(view.startUp(), VirelView::StartOutcome::Quit);
            QVERIFY(!view.isVisible());
        }
        // Comparing the whole list also proves that no third message was shown.
        QCOMPARE(platform.messages, (QStringList { kFirstRunMessage, kRestartMessage }));
        QCOMPARE(platform.fileDialogs.size(), 1);
        QCOMPARE(platform.fileDialogs[0].title, QStringLiteral("Выберите путь к Log файлу"));
        QCOMPARE(platform.fileDialogs[0].filter.description, QStringLiteral("Файлы журанлов"));
        QCOMPARE(platform.fileDialogs[0].filter.pattern, QStringLiteral("*.log"));

        const MainSettings saved = readMainSettingsFile(folder.file(QStringLiteral("vl.ini")));
        // No resume line yet: the first import starts at the log's first line.
        QCOMPARE(saved.resumeLine, QByteArray());
        QCOMPARE(saved.logPath, folder.file(QStringLiteral("fw.log")));
        QCOMPARE(saved.filter.portSrc, TrafficFilter::anyValue());
        // The database is not touched until the next start.
        QVERIFY(!folder.exists(QStringLiteral("base.mdb")));

        // The next start's first import takes in both lines, the first one included.
        VirelView next(folder.appFolder(), platform);
        // The same folder now holds a vl.ini with a path, so this start runs on without a scripted
        // answer: the only one was used up by the first view.
        QCOMPARE(next.startUp(), VirelView::StartOutcome::Running);
        QVERIFY(next.readLog());
        // QTRY_VERIFY keeps the event loop turning while it waits. Opening the database before the
        // session is idle could show a half-finished import.
        QTRY_VERIFY(next.session().isIdle());
        Database db = Database::open(folder.file(QStringLiteral("base.mdb")));
        QCOMPARE(test::storedColumn(db, "connsrcip"),
            (QStringList { QStringLiteral("192.168.0.11"), QStringLiteral("192.168.0.12") }));
    }

    // Closing the dialog without a choice ends the program and leaves the shipped file as
    // it was, so the next start asks again.
    void cancellingTheFirstRunEndsWithNothingWritten()
    {
        test::TestFolder folder;
        folder.write(QStringLiteral("vl.ini"), shippedSettings());
        folder.write(QStringLiteral("fw.log"), test::logText({ test::otherLine() }));
        test::ScriptedPlatform platform;
        // An empty path is how the scripted dialog reports that it was closed without a choice.
        platform.fileAnswers << QString();
        {
            VirelView view(folder.appFolder(), platform);
            QCOMPARE(view.startUp(), VirelView::StartOutcome::Quit);
            // Closing is part of the test: after a normal start it saves vl.ini, and after Quit it
            // must not. The byte comparison below would catch such a save.
            view.close();
        }
        QCOMPARE(platform.messages, QStringList { kFirstRunMessage });
        QCOMPARE(platform.fileDialogs.size(), 1);
        QCOMPARE(folder.read(QStringLiteral("vl.ini")), shippedSettings());
        QVERIFY(!folder.exists(QStringLiteral("base.mdb")));

        // Only the messages are cleared, so the later comparison covers the second start alone.
        // The record of file dialogs still holds the first one.
        platform.messages.clear();
        platform.fileAnswers << folder.file(QStringLiteral("fw.log"));
        VirelView next(folder.appFolder(), platform);
        QCOMPARE(next.startUp(), VirelView::StartOutcome::Quit);
        QCOMPARE(platform.messages, (QStringList { kFirstRunMessage, kRestartMessage }));
        QCOMPARE(readMainSettingsFile(folder.file(QStringLiteral("vl.ini"))).logPath,
            folder.file(QStringLiteral("fw.log")));
    }

    // The first answer names a file that was not written to the folder, the second an empty but
    // readable one. The start must name the bad choice, ask again and accept the second, which
    // shows that a log without lines is a valid choice.
    void unreadableChoiceAsksAgain()
    {
        test::TestFolder folder;
        folder.write(QStringLiteral("vl.ini"), shippedSettings());
        folder.write(QStringLiteral("fw.log"), "");
        test::ScriptedPlatform platform;
        platform.fileAnswers << folder.file(QStringLiteral("gone.log"))
                             << folder.file(QStringLiteral("fw.log"));
        VirelView view(folder.appFolder(), platform);
        QCOMPARE(view.startUp(), VirelView::StartOutcome::Quit);
        QCOMPARE(platform.fileDialogs.size(), 2);
        // Index 1 is the message between the first-run text and the restart text.
        QVERIFY(platform.messages[1].contains(QStringLiteral("gone.log")));
        const MainSettings saved = readMainSettingsFile(folder.file(QStringLiteral("vl.ini")));
        QCOMPARE(saved.resumeLine, QByteArray());
        QCOMPARE(saved.logPath, folder.file(QStringLiteral("fw.log")));
    }

    void normalStartOpensTheDatabaseAndClosingSaves()
    {
        // No fw.log is written here, yet the start must reach Running without a message: opening
        // the window needs the log's path in the settings, not the log itself.
        test::TestFolder folder;
        MainSettings settings;
        settings.resumeLine = "resume";
        settings.logPath = folder.file(QStringLiteral("fw.log"));
        settings.filter.rule = QStringLiteral("LAN");
        settings.filter.ipSrc = QStringLiteral("192.168.0.15");
        // Port status 0 belongs to the radio button Option2_0, which is checked after the start
        // and must give 0 again after the save.
        settings.filter.portStatus = 0;
        settings.filter.sortList = { QStringLiteral("date") };
        saveMainSettingsFile(folder.file(QStringLiteral("vl.ini")), settings);

        test::ScriptedPlatform platform;
        {
            VirelView view(folder.appFolder(), platform);
            QCOMPARE(view.startUp(), VirelView::StartOutcome::Running);
            QVERIFY(platform.messages.isEmpty());
            QCOMPARE(
                view.windowTitle(), QStringLiteral("Подсчет интернет трафика для FireWall Virel"));
            QCOMPARE(
                view.findChild<QLineEdit*>(QStringLiteral("Rule"))->text(), QStringLiteral("LAN"));
            QCOMPARE(view.findChild<QComboBox*>(QStringLiteral("IPSrc"))->currentText(),
                QStringLiteral("192.168.0.15"));
            QVERIFY(view.findChild<QRadioButton*>(QStringLiteral("Option2_0"))->isChecked());
            QVERIFY(view.state().mainConnection.isOpen());

            // The text is changed without pressing Apply, so the saved WAN can only come from the
            // box being read when the window closes.
            view.findChild<QLineEdit*>(QStringLiteral("Rule"))->setText(QStringLiteral("WAN"));
            view.show();
            QVERIFY(view.close());
        }
        const MainSettings saved = readMainSettingsFile(folder.file(QStringLiteral("vl.ini")));
        QCOMPARE(saved.filter.rule, QStringLiteral("WAN"));
        // The resume line and the sort list were not edited, so they must pass through load and
        // save unchanged. Losing the resume line would change where the next import begins.
        QCOMPARE(saved.resumeLine, QByteArray("resume"));
        QCOMPARE(saved.filter.sortList, QStringList { QStringLiteral("date") });
        QCOMPARE(saved.filter.portStatus, 0);
        // The new installation's database was made and opens with the plain SQLite tool's format.
        Database db = Database::open(folder.file(QStringLiteral("base.mdb")));
        QCOMPARE(ResultSet::query(db, "select * from Statistic").columnCount(), 13);
    }

    // A vl.ini that names no period (as the first run leaves a hand-made one, say) shows
    // today's traffic; the report window without otchet.ini shows the month so far, and
    // the archive panel offers last month.
    void withoutAPeriodTheWindowsShowTheClocksDays()
    {
        test::TestFolder folder;
        // One record on each side of midnight: both are in the log, but only the one of 26 June
        // lies in the default period, hence the single grid row below.
        QByteArray yesterday = test::connectionLine("10.0.0.2");
        yesterday.replace("Jun 26", "Jun 25");
        folder.write(QStringLiteral("fw.log"),
            test::logText({ yesterday, test::connectionLine("10.0.0.1") }));
        // A real path stands where shippedSettings() has Empty, so this counts as a configured
        // start although no filter values follow.
        folder.write(QStringLiteral("vl.ini"),
            "\r\n[Path to LOG]\r\n" + folder.file(QStringLiteral("fw.log")).toUtf8() + "\r\n");
        test::ScriptedPlatform platform;
        // Locals are destroyed in reverse order, so the clock and the platform declared above the
        // view outlive it.
        const test::FixedClock clock = twentySixthOfJune();
        VirelView view(folder.appFolder(), platform, clock);
        QCOMPARE(view.startUp(), VirelView::StartOutcome::Running);
        // The lambda looks the box up anew at each call and dereferences the result, so a misspelt
        // object name crashes instead of failing a comparison.
        const auto text = [&view](const char* box) {
            return view.findChild<QLineEdit*>(QString::fromLatin1(box))->text();
        };
        QCOMPARE(text("FromDate"), QStringLiteral("26.06.2006"));
        QCOMPARE(text("FromTime"), QStringLiteral("00:00:00"));
        QCOMPARE(text("ToDate"), QStringLiteral("26.06.2006"));
        QCOMPARE(text("ToTime"), QStringLiteral("23:59:59"));
        QVERIFY(view.readLog());
        QTRY_VERIFY(view.session().isIdle());
        const auto* grid = view.findChild<QAbstractItemView*>(QStringLiteral("DG"));
        QCOMPARE(grid->model()->rowCount(), 1);

        view.openReports();
        // QPointer turns null when the window is deleted. Closing may delete it only on a later
        // turn of the event loop, so the check below waits rather than testing once.
        QPointer<OtchetFrm> reports = view.reportWindow();
        QCOMPARE(reports->findChild<QLineEdit*>(QStringLiteral("FromDate"))->text(),
            QStringLiteral("01.06.2006"));
        QCOMPARE(reports->findChild<QLineEdit*>(QStringLiteral("ToDate"))->text(),
            QStringLiteral("26.06.2006"));
        reports->close();
        QTRY_VERIFY(reports.isNull());

        view.openArchive();
        // The archive period ends on the first day of the current month, not on the last day of
        // the month before: for 26 June it runs from 01.05 to 01.06.
        QCOMPARE(text("DateArcFrom"), QStringLiteral("01.05.2006"));
        QCOMPARE(text("DateArcTo"), QStringLiteral("01.06.2006"));
        QVERIFY(platform.messages.isEmpty());
        view.close();
    }

    // Pairs a button's object name with its caption. The literals reach the QString columns as
    // UTF-8, so this source must stay in UTF-8 for the Cyrillic to match.
    void buttonsHaveTheirCaptions_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::newRow("read log") << "Command1"
                                  << "Read LOG";
        QTest::newRow("apply") << "Command2"
                               << "Применить";
        QTest::newRow("names") << "Command3"
                               << "Имена IP";
        QTest::newRow("reports") << "Command8"
                                 << "Отчеты";
        QTest::newRow("archive database") << "Command15"
                                          << "Архивация базы";
        QTest::newRow("archive log") << "Command16"
                                     << "Архивация Log-файла";
    }

    void buttonsHaveTheirCaptions()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        test::ScriptedPlatform platform;
        test::TestFolder folder;
        // The folder has no vl.ini and startUp() is not called: the captions must be there as soon
        // as the view is constructed.
        VirelView view(folder.appFolder(), platform);
        auto* button = view.findChild<QPushButton*>(name);
        // QVERIFY returns from the test on a null pointer, so the next line cannot dereference
        // one.
        QVERIFY(button);
        QCOMPARE(button->text(), caption);
    }

    void enterPressesApply()
    {
        test::TestFolder folder;
        test::ScriptedPlatform platform;
        VirelView view(folder.appFolder(), platform);
        view.show();
        // Key and focus handling need a window that is really on screen, so the test waits for it
        // before setting the focus.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto* apply = view.findChild<QPushButton*>(QStringLiteral("Command2"));
        QSignalSpy pressed(apply, &QPushButton::clicked);
        auto* rule = view.findChild<QLineEdit*>(QStringLiteral("Rule"));
        rule->setFocus();
        QTest::keyClick(rule, Qt::Key_Return);
        // Exactly one click: a count of 2 would mean that Enter was handled twice, once by the box
        // and once by the window.
        QCOMPARE(pressed.count(), 1);
        // hide() sends no close event, so the closing code does not run on a view that was never
        // started.
        view.hide();
    }

    // A path in vl.ini takes the start past the first-run question and on to the database, where
    // the garbage must stop it. Both files are compared byte by byte afterwards, so neither the
    // failed open nor the close may replace or repair them.
    void damagedDatabaseIsReportedAndNothingWritten()
    {
        test::TestFolder folder;
        MainSettings settings;
        settings.logPath = QStringLiteral("fw.log");
        saveMainSettingsFile(folder.file(QStringLiteral("vl.ini")), settings);
        folder.write(QStringLiteral("base.mdb"), "garbage, not a database");
        const QByteArray settingsBefore = folder.read(QStringLiteral("vl.ini"));

        test::ScriptedPlatform platform;
        {
            VirelView view(folder.appFolder(), platform);
            QCOMPARE(view.startUp(), VirelView::StartOutcome::Quit);
            view.close();
        }
        QCOMPARE(platform.messages.size(), 1);
        // The message must give both the full path of the file and the reason for the failure.
        QVERIFY(platform.messages[0].contains(folder.file(QStringLiteral("base.mdb"))));
        QVERIFY(platform.messages[0].contains(QStringLiteral("not a database")));
        QCOMPARE(folder.read(QStringLiteral("vl.ini")), settingsBefore);
        QCOMPARE(folder.read(QStringLiteral("base.mdb")), QByteArray("garbage, not a database"));
    }
};

// Creates a QApplication, which the widgets in these tests need.
QTEST_MAIN(TestStartUp)
#include "tst_startup.moc"
