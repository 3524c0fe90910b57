/*
 * Drives the archiving panel through its own buttons and date boxes and checks what comes of it:
 * messages, Log entries, signals and the contents of the database. A test builds the fixture,
 * opens the panel over the window and presses the button with two dates; the server test makes its
 * own setup instead. The run works on another thread, so a test waits for runFinished in an event
 * loop before it looks at the results. The scripted platform keeps the messages, the fixed clock
 * settles the default dates and the backup's name, and the recorded hook calls show when the
 * database was let go of and reopened.
 */
#include "archive/CompressWin.h"

#include "ArchiveFixture.h"
#include "CaptionFit.h"
#include "ScriptedPlatform.h"
#include "StoredRecords.h"
#include "WindowTest.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <stdexcept>

using namespace virel;
using test::record;

namespace {

// The message of a run that succeeded. Most tests compare it with the whole list of messages, so a
// second, unwanted message fails them too.
const QString kDone = QStringLiteral("Архивация базы выполнена!");

// The panel over a window of the main window's size, its database hooks recorded.
struct PanelFixture {
    // Declared before owner, as are platform and clock: members are destroyed in reverse order, so
    // the panel, which works in this folder and is handed the other two, goes while they still
    // exist.
    test::ArchiveFolder app;
    test::ScriptedPlatform platform;
    test::FixedClock clock { test::kArchiveMoment };
    // The main window, which a test may close for good part-way through a run.
    std::unique_ptr<QWidget> owner = std::make_unique<QWidget>();
    // Refers to the widget that owner holds, so it may be used only until a test resets owner.
    QWidget& window = *owner;
    // The window is its Qt parent and deletes it. A test that resets owner sets this to null as
    // well, so that nothing reaches the deleted panel.
    CompressWin* panel;
    // What the database hooks were called for, in order. A run on a file that got past its start
    // leaves "release", then "reopen".
    QStringList calls;

    // The records are stored before the panel exists. A test that wants bulk data passes an empty
    // list here and then calls addManyRecords.
    explicit PanelFixture(const QStringList& records = threeDays())
        : app(records, 7)
    {
        // The opening position is worked out from the size of this window's frame.
        window.resize(814, 571);
        panel = new CompressWin(app.appFolder(), platform, clock, &window);
        // Both hooks capture this, so the fixture must stay at the address it was built at. The
        // first one checks timing as well: if the folder already holds another file when the panel
        // asks for the release, the entry gets a different text and the test's comparison of calls
        // fails.
        panel->setDatabaseHooks(
            [this] {
                // Let go of base.mdb before the run has copied or made any file.
                calls << (app.otherFiles().isEmpty() ? QStringLiteral("release")
                                                     : QStringLiteral("release too late"));
            },
            [this] { calls << QStringLiteral("reopen"); });
        window.show();
    }

    // One record at noon on each of three days. For a period from 26.06 to 27.06 that gives one
    // day before it, one inside it and one on the end date, which itself is not summarised; three
    // records therefore become two.
    static QStringList threeDays()
    {
        return { record("2006-06-25 12:00:00", "10.0.0.1", "64.0.0.1", 1, 1),
            record("2006-06-26 12:00:00", "10.0.0.1", "64.0.0.1", 2, 2),
            record("2006-06-27 12:00:00", "10.0.0.1", "64.0.0.1", 4, 4) };
    }

    // Throws when no child has this name and type. QVERIFY can leave only a void function, and a
    // null pointer would crash the test at its first use.
    template <typename Widget> Widget* child(const char* name) const
    {
        auto* widget = panel->findChild<Widget*>(QString::fromLatin1(name));
        if (!widget)
            throw std::runtime_error(std::string("no control ") + name);
        return widget;
    }

    QStringList logEntries() const
    {
        // Runs are not told apart here: after two runs the result holds the entries of both, the
        // older run first.
        QStringList entries;
        const auto* log = child<QListWidget>("Log");
        for (int row = 0; row < log->count(); ++row)
            entries << log->item(row)->text();
        return entries;
    }

    // Presses "Архивация" with these dates.
    void press(const QString& from, const QString& to)
    {
        child<QLineEdit>("DateArcFrom")->setText(from);
        child<QLineEdit>("DateArcTo")->setText(to);
        QTest::mouseClick(child<QPushButton>("Command17"), Qt::LeftButton);
    }

    // Presses "Архивация" with these dates and waits for the run to end.
    bool archive(const QString& from, const QString& to)
    {
        // The spy is made before the click so that it cannot miss the signal. The result says just
        // that the run ended within 60 seconds: a failed run gives true as well, and its outcome
        // is the signal's first argument. Dates that the panel refuses start no run, so the call
        // would wait out the minute and give false.
        QSignalSpy finished(panel, &CompressWin::runFinished);
        press(from, to);
        return finished.wait(60000);
    }

    // Many records on each of `days` days from 1 June 2006, so a run takes a while.
    void addManyRecords(int days, int perDay) const
    {
        // The connection is local to this method, so it does not stay open beside the run. With 3
        // days of 100000 it is asked for 300000 records, dated 1 to 3 June.
        Database base = Database::open(app.databaseFile());
        test::addGeneratedRecords(base, QDate(2006, 6, 1), days, perDay);
    }
};

} // namespace

// The tests share no state: each one makes its own folder, window and panel, so it can run alone
// or in another order. A slot whose name ends in _data fills the table for the slot of the same
// name, which QtTest then runs once per row.
class TestCompressWin : public test::WindowTest {
    Q_OBJECT

private Q_SLOTS:
    void panelHasItsControls()
    {
        PanelFixture f;
        QVERIFY(!f.panel->isVisible());
        QCOMPARE(f.panel->objectName(), QStringLiteral("CompressWin"));
        // The centring test relies on this exact size: half of 337 by 169, rounded down, is the
        // 168 and 84 it subtracts.
        QCOMPARE(f.panel->size(), QSize(337, 169));
        QCOMPARE(f.panel->palette().color(QPalette::Window), QColor(0xE0, 0xE0, 0xE0));
        // Last month, the one to summarise, on the clock's 21 December 2006.
        QCOMPARE(f.child<QLineEdit>("DateArcFrom")->text(), QStringLiteral("01.11.2006"));
        // The end date is the first day that is not summarised, so the first of December closes a
        // period that covers the whole of November.
        QCOMPARE(f.child<QLineEdit>("DateArcTo")->text(), QStringLiteral("01.12.2006"));
        QCOMPARE(f.child<QPushButton>("Command17")->text(), QStringLiteral("Архивация"));
        QCOMPARE(f.child<QPushButton>("Command18")->text(), QStringLiteral("Закрыть"));
        QCOMPARE(f.child<QListWidget>("Log")->count(), 0);
        QStringList labels;
        // The captions are compared in the order findChildren returns the labels, so a label that
        // is added or changes place also fails the test.
        for (const QLabel* label : f.panel->findChildren<QLabel*>())
            labels << label->text();
        QCOMPARE(labels,
            (QStringList { QStringLiteral("Сжать c:"), QStringLiteral("Сжать по:"),
                QStringLiteral("Состояние:") }));
    }

    // Laid out in pixels for the main window's font: every caption and date shows whole.
    void everyCaptionShowsWhole()
    {
        PanelFixture f;
        f.panel->openOver(f.window);
        const QStringList cut = test::cutCaptions(*f.panel);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
    }

    void opensCentredAndCloses()
    {
        PanelFixture f;
        QSignalSpy opened(f.panel, &CompressWin::opened);
        QSignalSpy closed(f.panel, &CompressWin::closed);
        f.panel->openOver(f.window);
        QVERIFY(f.panel->isVisible());
        QCOMPARE(opened.count(), 1);
        const QRect outer = f.window.frameGeometry();
        // The middle of the window's frame less half the panel, in whole pixels. For a frame of
        // 814 by 571 this is 407 - 168 = 239 and 285 - 84 = 201.
        QCOMPARE(f.panel->pos(), QPoint(outer.width() / 2 - 168, outer.height() / 2 - 84));

        QTest::mouseClick(f.child<QPushButton>("Command18"), Qt::LeftButton);
        QVERIFY(!f.panel->isVisible());
        QCOMPARE(closed.count(), 1);
        // Opening and closing the panel without a run leaves the window's database connection
        // alone.
        QCOMPARE(f.calls, QStringList());
    }

    void archivesAndKeepsEveryRunInTheLog()
    {
        PanelFixture f;
        f.panel->openOver(f.window);
        // The spies are made after the opening, so they count just what the run causes.
        QSignalSpy started(f.panel, &CompressWin::runStarted);
        QSignalSpy finished(f.panel, &CompressWin::runFinished);
        QSignalSpy closed(f.panel, &CompressWin::closed);
        f.child<QLineEdit>("DateArcFrom")->setText(QStringLiteral("26.06.2006"));
        f.child<QLineEdit>("DateArcTo")->setText(QStringLiteral("27.06.2006"));
        QTest::mouseClick(f.child<QPushButton>("Command17"), Qt::LeftButton);

        // The run goes on on a thread of its own; meanwhile neither button can be pressed.
        QCOMPARE(started.count(), 1);
        QVERIFY(f.panel->isRunning());
        QVERIFY(!f.child<QPushButton>("Command17")->isEnabled());
        QVERIFY(!f.child<QPushButton>("Command18")->isEnabled());
        // The wait runs the event loop, through which news from the run's thread reaches the
        // panel.
        QVERIFY(finished.wait(20000));

        QCOMPARE(finished.first().first().toBool(), true);
        QCOMPARE(f.platform.messages, QStringList { kDone });
        QCOMPARE(f.calls, (QStringList { "release", "reopen" }));
        // The test has not pressed the close button: a run that succeeds closes the panel by
        // itself.
        QVERIFY(!f.panel->isVisible());
        QCOMPARE(closed.count(), 1);
        const QStringList firstRun = f.logEntries();
        QCOMPARE(firstRun.first(), QStringLiteral("Отключение зависимостей"));
        QVERIFY(firstRun.contains(QStringLiteral("Внос данных за 26.06.2006")));
        // The current row follows the newest entry, which for n entries is row n - 1.
        QCOMPARE(f.child<QListWidget>("Log")->currentRow(), firstRun.size() - 1);
        QCOMPARE(test::storedRecords(f.app.databaseFile()).size(), 2);

        // The next run adds to the same list.
        f.panel->openOver(f.window);
        QVERIFY(f.archive(QStringLiteral("27.06.2006"), QStringLiteral("28.06.2006")));
        const QStringList bothRuns = f.logEntries();
        QCOMPARE(bothRuns.mid(0, firstRun.size()), firstRun);
        // Entry size() opens the second run and size() + 1 is its backup line. The clock stands
        // still, so both runs fall on 21.12.2006; the first one took the plain name, and the
        // second gets _2.
        QCOMPARE(bothRuns[firstRun.size() + 1],
            QStringLiteral("Резервное копирование базы в 21.12.2006_2.mdb"));
        QCOMPARE(f.child<QListWidget>("Log")->currentRow(), bothRuns.size() - 1);
        QVERIFY(f.child<QPushButton>("Command17")->isEnabled());
    }

    // On a server store the panel archives with the window's connections left open (there
    // is no file to let go of), has the grid refreshed after a run that archived, and a
    // failed run leaves the grid alone.
    void archivesAServerStoreWithoutLettingGo()
    {
        // PanelFixture cannot serve here because it is built around base.mdb. The same three days
        // go into a server store instead.
        test::ServerArchiveFolder app(PanelFixture::threeDays(), 7);
        if (!app.isOpen())
            QSKIP("no test server: VIREL_TEST_POSTGRES is not set");
        test::ScriptedPlatform platform;
        test::FixedClock clock { test::kArchiveMoment };
        QWidget window;
        window.resize(814, 571);
        auto* panel = new CompressWin(app.appFolder(), platform, clock, &window);
        QStringList calls;
        panel->setDatabaseHooks([&calls] { calls << QStringLiteral("release"); },
            [&calls] { calls << QStringLiteral("reopen"); });
        window.show();
        // Opens the panel anew each time, because a successful run closes it. Unlike
        // PanelFixture::archive, this is true only for a run that succeeded; the && also keeps
        // first() from being called on an empty spy after a timeout.
        const auto run = [&](const char* from, const char* to) {
            panel->openOver(window);
            panel->findChild<QLineEdit*>(QStringLiteral("DateArcFrom"))
                ->setText(QString::fromLatin1(from));
            panel->findChild<QLineEdit*>(QStringLiteral("DateArcTo"))
                ->setText(QString::fromLatin1(to));
            QSignalSpy finished(panel, &CompressWin::runFinished);
            QTest::mouseClick(
                panel->findChild<QPushButton*>(QStringLiteral("Command17")), Qt::LeftButton);
            return finished.wait(60000) && finished.first().first().toBool();
        };

        QVERIFY(run("26.06.2006", "27.06.2006"));
        QCOMPARE(platform.messages, QStringList { kDone });
        QCOMPARE(calls, QStringList { "reopen" });
        // With no backup schema, value(0) gives an empty string instead of reading past the end,
        // and the next check reports it.
        const QString backup = app.backupSchemas().value(0);
        QVERIFY(!backup.isEmpty());
        auto* log = panel->findChild<QListWidget*>(QStringLiteral("Log"));
        // In a file run this entry comes second, after the one about letting go of the database.
        // Here nothing is let go of, so it opens the Log.
        QCOMPARE(log->item(0)->text(), QStringLiteral("Резервное копирование базы в ") + backup);

        // From here on the server refuses each row inserted into Statistic, which makes the next
        // run fail while it writes its new data.
        app.connect().runScript(
            "CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ "
            "BEGIN RAISE EXCEPTION 'refused'; END $$; CREATE TRIGGER refuse "
            "BEFORE INSERT ON Statistic FOR EACH ROW EXECUTE FUNCTION refuse()");
        calls.clear();
        // run() would be false after a timeout too. The closing Log entry checked below shows that
        // the run did end, and ended as a failure.
        QVERIFY(!run("27.06.2006", "28.06.2006"));
        QCOMPARE(calls, QStringList());
        QCOMPARE(log->item(log->count() - 1)->text(),
            QStringLiteral(
                "Таблицы базы на сервере остались прежними, резервная схема не создана"));
        // The failed run leaves no second backup schema, and the first run's is still there.
        QCOMPARE(app.backupSchemas(), QStringList { backup });
    }

    // Only the date counts: a time of day after it is read and left out.
    void dateWithATimeOfDayCountsAsItsDay_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("hours and minutes") << "26.06.2006 10:00"
                                           << "27.06.2006";
        // Taken literally, 27.06.2006 23:59:59 would lie after the noon record of that day and
        // draw 27.06 into the period. The test checks that the Log has no "Дата: 27.06.2006"
        // entry.
        QTest::newRow("both, with seconds") << "26.06.2006 00:00:01"
                                            << "27.06.2006 23:59:59";
    }

    void dateWithATimeOfDayCountsAsItsDay()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        PanelFixture f;
        f.panel->openOver(f.window);
        QVERIFY(f.archive(from, to));
        QCOMPARE(f.platform.messages, QStringList { kDone });
        const QStringList entries = f.logEntries();
        QVERIFY(entries.contains(QStringLiteral("Внос данных за 26.06.2006")));
        QVERIFY(!entries.contains(QStringLiteral("Дата: 27.06.2006")));
        // The day before is left out, 26.06 summarised, 27.06 kept.
        QCOMPARE(test::storedRecords(f.app.databaseFile()).size(), 2);
    }

    void dateBoxThatHoldsNoDate_data()
    {
        // The bad text goes into this one box and the other keeps its default date, so the
        // complaint can concern just one of them. The label is that box's caption, which the
        // message quotes.
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("label");
        QTest::newRow("no such day") << "DateArcFrom"
                                     << "31.02.2006"
                                     << "Сжать c:";
        QTest::newRow("empty") << "DateArcTo"
                               << ""
                               << "Сжать по:";
        QTest::newRow("another form") << "DateArcTo"
                                      << "2006-06-27"
                                      << "Сжать по:";
        QTest::newRow("words") << "DateArcFrom"
                               << "вчера"
                               << "Сжать c:";
        // Here the day is good and the hour is not: a time after the date is not counted, but it
        // still has to be a real time.
        QTest::newRow("a date with an hour that is none") << "DateArcFrom"
                                                          << "26.06.2006 25:00"
                                                          << "Сжать c:";
        QTest::newRow("a date with words") << "DateArcTo"
                                           << "27.06.2006 утром"
                                           << "Сжать по:";
    }

    void dateBoxThatHoldsNoDate()
    {
        QFETCH(QString, box);
        QFETCH(QString, text);
        QFETCH(QString, label);
        PanelFixture f;
        // The file's bytes before the press, to show afterwards that the refusal came before
        // anything was written.
        const QByteArray before = f.app.folder.read(QStringLiteral("base.mdb"));
        f.panel->openOver(f.window);
        QSignalSpy started(f.panel, &CompressWin::runStarted);
        // The array made by toLatin1() lives until the end of this statement, long enough for
        // child() to read the name.
        f.child<QLineEdit>(box.toLatin1().constData())->setText(text);
        QTest::mouseClick(f.child<QPushButton>("Command17"), Qt::LeftButton);

        QCOMPARE(f.platform.messages,
            QStringList { QStringLiteral("В поле \"%1\" не дата: \"%2\". Введите дату в виде "
                                         "дд.мм.гггг, например 26.06.2006.")
                              .arg(label, text) });
        QCOMPARE(started.count(), 0);
        QCOMPARE(f.calls, QStringList());
        QCOMPARE(f.logEntries(), QStringList());
        QVERIFY(f.panel->isVisible());
        QVERIFY(f.child<QPushButton>("Command17")->isEnabled());
        // Gives a run started by mistake time to touch the folder before the folder is examined.
        QTest::qWait(50);
        QVERIFY(f.app.folder.read(QStringLiteral("base.mdb")) == before);
        QCOMPARE(f.app.otherFiles(), QStringList());
    }

    void refusesWhileTheWindowSaysSo()
    {
        PanelFixture f;
        f.panel->openOver(f.window);
        QString reason = QStringLiteral("Закройте окно отчетов");
        // The panel asks this on a press. The lambda reads reason by reference, so clearing the
        // string below lifts the refusal: an empty answer lets the run start.
        f.panel->setRefusal([&reason] { return reason; });
        QSignalSpy started(f.panel, &CompressWin::runStarted);
        QTest::mouseClick(f.child<QPushButton>("Command17"), Qt::LeftButton);
        QCOMPARE(f.platform.messages, QStringList { reason });
        QCOMPARE(started.count(), 0);
        QCOMPARE(f.calls, QStringList());

        reason.clear();
        QVERIFY(f.archive(QStringLiteral("26.06.2006"), QStringLiteral("27.06.2006")));
        QCOMPARE(f.platform.messages.last(), kDone);
    }

    // A failed run says what failed, keeps the panel open with its Log, gives the window
    // its database back, and the next run goes through.
    void failureKeepsThePanelOpen()
    {
        PanelFixture f;
        // The trigger aborts the insert of a record marked 'Arc', so the run gets as far as
        // storing the summary of 26.06 and fails there. SQLite hands back the text given to RAISE,
        // which is the cause quoted at the end of the message.
        f.app.changeTemplate("CREATE TRIGGER fail BEFORE INSERT ON Statistic WHEN NEW.conn = "
                             "'Arc' BEGIN SELECT RAISE(ABORT, 'injected failure'); END;");
        const QByteArray before = f.app.folder.read(QStringLiteral("base.mdb"));
        f.panel->openOver(f.window);
        QSignalSpy finished(f.panel, &CompressWin::runFinished);
        QVERIFY(f.archive(QStringLiteral("26.06.2006"), QStringLiteral("27.06.2006")));

        QCOMPARE(finished.first().first().toBool(), false);
        QCOMPARE(f.platform.messages,
            QStringList { QStringLiteral("Архивация базы не выполнена: перенос данных за "
                                         "26.06.2006 не выполнен: injected failure.\n\nРабочая "
                                         "база осталась такой, какой была до архивации.") });
        QCOMPARE(f.calls, (QStringList { "release", "reopen" }));
        QVERIFY(f.panel->isVisible());
        QVERIFY(f.child<QPushButton>("Command17")->isEnabled());
        QVERIFY(f.child<QPushButton>("Command18")->isEnabled());
        QCOMPARE(f.logEntries().last(), QStringLiteral("База base.mdb осталась прежней"));
        QVERIFY(f.app.folder.read(QStringLiteral("base.mdb")) == before);

        f.app.changeTemplate("DROP TRIGGER fail");
        // No openOver is needed: the panel stayed open after the failure and its button works
        // again.
        QVERIFY(f.archive(QStringLiteral("26.06.2006"), QStringLiteral("27.06.2006")));
        QCOMPARE(f.platform.messages.last(), kDone);
        QVERIFY(!f.panel->isVisible());
    }

    // The run works on a thread of its own: the window's timers keep firing while a day
    // of a hundred thousand records is summarised, the Log list fills entry by entry
    // and in order, and both buttons stay disabled until the run has ended.
    void windowAnswersWhileARunGoesOn()
    {
        // Starting from no records makes the generated days the whole content, so the expected Log
        // can be given in full.
        PanelFixture f { QStringList() };
        f.addManyRecords(3, 100000);
        f.panel->openOver(f.window);
        const auto* archive = f.child<QPushButton>("Command17");
        const auto* close = f.child<QPushButton>("Command18");
        const auto* log = f.child<QListWidget>("Log");
        int ticks = 0;
        // A single tick proves the point: if the summing held the window's thread, the timer could
        // not fire until the day was done.
        int ticksWhileADayIsSummed = 0;
        int ticksWithAButtonEnabled = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        connect(&ticker, &QTimer::timeout, this, [&] {
            // Outside a run the buttons are rightly enabled, so ticks from before or after it must
            // not count.
            if (!f.panel->isRunning())
                return;
            ++ticks;
            if (archive->isEnabled() || close->isEnabled())
                ++ticksWithAButtonEnabled;
            // "Дата: " is the last entry from the start of a day's summing to its end.
            const int count = log->count();
            if (count > 0 && log->item(count - 1)->text().startsWith(QStringLiteral("Дата: ")))
                ++ticksWhileADayIsSummed;
        });
        ticker.start(1);
        QSignalSpy finished(f.panel, &CompressWin::runFinished);
        f.press(QStringLiteral("01.06.2006"), QStringLiteral("03.06.2006"));
        QVERIFY(f.panel->isRunning());
        QVERIFY(finished.wait(60000));
        ticker.stop();

        QCOMPARE(finished.first().first().toBool(), true);
        // On failure the total number of ticks is printed, which tells a window that was blocked
        // throughout from one blocked just while a day was summed.
        QVERIFY2(ticksWhileADayIsSummed > 0, qPrintable(QString::number(ticks)));
        QCOMPARE(ticksWithAButtonEnabled, 0);
        QVERIFY(archive->isEnabled());
        QVERIFY(close->isEnabled());
        // The end date is not summed, so the period from 01.06 to 03.06 gives entries for two
        // days.
        QCOMPARE(test::withoutCheck(f.logEntries()),
            test::logOfRun(QStringLiteral("21.12.2006.mdb"),
                { "Дата: 01.06.2006", "Внос данных за 01.06.2006", "Дата: 02.06.2006",
                    "Внос данных за 02.06.2006" },
                { "Перенесено 5" }));
        QCOMPARE(f.calls, (QStringList { "release", "reopen" }));
    }

    // The main window closing, or the application ending, part-way through a run: the run
    // stops at a safe point (base.mdb as it was, none of its files left) or, past the
    // last one, ends with the new base.mdb in place; nothing is shown, nothing reopened.
    void endingTheApplicationMidRunLeavesASoundFolder_data()
    {
        QTest::addColumn<bool>("windowDestroyed");
        QTest::newRow("the main window is destroyed") << true;
        QTest::newRow("the application quits") << false;
    }

    void endingTheApplicationMidRunLeavesASoundFolder()
    {
        QFETCH(bool, windowDestroyed);
        PanelFixture f { QStringList() };
        // Thirty days of 2000 records make 60000. The run is ended at its third day, with most of
        // the days still ahead of it.
        f.addManyRecords(30, 2000);
        const QByteArray before = f.app.folder.read(QStringLiteral("base.mdb"));
        int held = 0;
        int letGo = 0;
        // The empty string from the first callback lets the run go ahead. The two counters show
        // how often the lock was taken and how often it was given back.
        f.panel->setWriterLock(
            [&held] {
                ++held;
                return QString();
            },
            [&letGo] { ++letGo; });
        f.panel->openOver(f.window);
        const auto* log = f.child<QListWidget>("Log");
        QEventLoop loop;
        bool ending = false;
        bool wasRunning = false;
        // Notes first whether the run was still going, since ending a finished run would prove
        // nothing. Resetting owner deletes the window, the panel and the Log list, so neither log
        // nor f.window may be used after that.
        const auto end = [&] {
            wasRunning = f.panel->isRunning();
            if (windowDestroyed) {
                f.owner.reset();
                f.panel = nullptr;
            } else {
                f.panel->stopRun();
            }
            loop.quit();
        };
        connect(log->model(), &QAbstractItemModel::rowsInserted, &loop, [&] {
            if (!ending && log->item(log->count() - 1)->text() == "Дата: 03.06.2006") {
                ending = true;
                // Queued, because this code is called from inside the list's own signal:
                // destroying the window here would delete the model while it is still emitting.
                // The ending flag makes sure this is queued once.
                QMetaObject::invokeMethod(&loop, end, Qt::QueuedConnection);
            }
        });
        f.press(QStringLiteral("01.06.2006"), QStringLiteral("30.06.2006"));
        // If the awaited entry never comes, the loop still ends after a minute. wasRunning is then
        // false and the next check fails instead of the test hanging.
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
        QVERIFY(wasRunning);
        // Delivers what the ended run may still have queued, so that a late message or reopening
        // would show in the checks below.
        QCoreApplication::processEvents();

        QCOMPARE(f.platform.messages, QStringList());
        QCOMPARE(f.calls, QStringList { "release" });
        QCOMPARE(held, 1);
        // The lock was taken once in both cases. stopRun gives it back through the second
        // callback, while a destroyed window makes no such call.
        QCOMPARE(letGo, windowDestroyed ? 0 : 1);
        if (!windowDestroyed)
            QVERIFY(!f.panel->isRunning());
        // The helper returns a description of what is wrong with the folder, so an empty string is
        // the good result and a failure prints its cause.
        QCOMPARE(f.app.unsoundAfterAnEndedRun(before), QString());
    }
};

// Widgets need the full QApplication that this macro creates. The .moc include has to follow
// because a class with Q_OBJECT is defined in this .cpp file.
QTEST_MAIN(TestCompressWin)
#include "tst_compresswin.moc"
