/*
 * Drives the report window through its named controls, with a temporary app folder, a scripted
 * platform and a clock fixed at 3 July 2006, and checks the grid, captions, messages, settings
 * file and printed sheets. WindowFixture writes the database and settings before open() creates
 * the window, so a test that needs other data changes them between the two. Reports are summed in
 * the background, so build() presses the button and turns the event loop until it is enabled
 * again. HeldReport stands in for the report work where a test must act while it runs.
 * closeWindow() waits until the window object is gone.
 */
#include "core/BackgroundJob.h"
#include "reports/OtchetFrm.h"
#include "reports/ReportJob.h"
#include "reports/ReportSheets.h"
#include "reports/ReportTableModel.h"
#include "reports/UserNames.h"
#include "store/Database.h"
#include "store/Schema.h"
#include "store/Transaction.h"

#include "CaptionFit.h"
#include "FixedClock.h"
#include "PdfText.h"
#include "ScriptedPlatform.h"
#include "TestFolder.h"
#include "TrafficRecords.h"
#include "WindowTest.h"

#include <QAbstractItemModel>
#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSemaphore>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <atomic>
#include <stdexcept>

using namespace virel;
using test::Traffic;

namespace {

// Named relative to the test's app folder. The fixture writes it before the window opens, and the
// closing tests read back what the window saved.
const QString kReportSettings = QStringLiteral("otchet.ini");

// 3 July 2006: without otchet.ini the window shows 01.07.2006 to 03.07.2006.
test::FixedClock thirdOfJuly()
{
    return test::FixedClock(QDateTime(QDate(2006, 7, 3), QTime(12, 0)));
}

// An app folder with a database of a few users' traffic and names, and the report
// window opened on it.
struct WindowFixture {
    // The destructor's body deletes a leftover window before any member is destroyed, so the
    // platform, the clock and the list of titles are still there while the window goes.
    test::TestFolder folder;
    test::ScriptedPlatform platform;
    test::FixedClock clock = thirdOfJuly();
    // The window deletes itself after closing. QPointer turns null at that moment, which
    // closeWindow() waits for and the destructor checks, so the window is not deleted twice.
    QPointer<OtchetFrm> window;
    // Caption changes since open(), in order. Tests compare the whole list, so an extra or
    // repeated caption during a build fails them as well.
    QStringList titles;

    // Unnamed, the records hold the addresses, as before any name discovery.
    explicit WindowFixture(bool named = true)
    {
        Database database = openWorkingDatabase(folder.file(QStringLiteral("base.mdb")), {});
        if (!named) {
            // This branch returns before any name or otchet.ini is written. The window then opens
            // on 01.07.2006 to 03.07.2006, which leaves these June records out until a test sets
            // the period.
            test::addTraffic(database, { "2006-06-26 09:00:00", "10.0.0.1", {}, 0, 1024 });
            test::addTraffic(database, { "2006-06-27 11:00:00", "192.168.0.7", {}, 0, 4096 });
            return;
        }
        const Traffic records[] = {
            { "2006-06-26 09:00:00", "pc-1", {}, 0, 2048 * 1024 + 410 },
            { "2006-06-27 09:00:00", "pc-1", {}, 0, 1024 },
            { "2006-06-27 10:00:00", "pc-2", {}, 0, 4096 },
            { "2006-06-27 11:00:00", "192.168.0.7", {}, 0, 4096 },
            { "2006-07-01 11:00:00", "mail.example.ru", {}, 0, 512 },
        };
        for (const Traffic& record : records)
            test::addTraffic(database, record);
        // The traffic above already carries these names in place of the addresses. The names are
        // also what the window offers in UserList.
        test::addName(database, "10.0.0.1", "pc-1");
        test::addName(database, "10.0.0.2", "pc-2");
        test::addName(database, "10.0.0.3", "mail.example.ru");
        // The window opens on the days of these records.
        folder.write(kReportSettings,
            "[FromDate]\r\n26.06.2006\r\n[ToDate]\r\n03.07.2006\r\n[Trafic]\r\n 0 \r\n");
    }

    ~WindowFixture()
    {
        // Reached with a live window when a failed check or an exception left the test before
        // closeWindow().
        if (window)
            delete window.data();
    }

    bool open()
    {
        // The caption is connected after construction and before showing, so a title set by the
        // constructor is not recorded, while one changed by showWindow() would be.
        window = new OtchetFrm(folder.appFolder(), platform, clock);
        QObject::connect(window.data(), &QWidget::windowTitleChanged,
            [this](const QString& title) { titles << title; });
        window->showWindow();
        // Exposure is waited for because the tests go on to read visibility, geometry and painted
        // content, which are not settled while the window system is still mapping the window.
        return QTest::qWaitForWindowExposed(window.data());
    }

    // Finds a control at any depth by its object name, so these names are a contract between the
    // window and the tests.
    template <typename T> T* control(const char* name) const
    {
        auto* found = window->findChild<T*>(QString::fromLatin1(name));
        // A control that is missing or of another type ends the test with its name, where a null
        // pointer would crash at the first use. The callers therefore use the result without
        // checking it.
        if (!found)
            throw std::runtime_error(std::string("no control ") + name);
        return found;
    }

    // QAbstractButton covers push, tool and radio buttons alike, so "Option1_2" can be pressed the
    // same way as "Command1".
    void click(const char* name) const
    {
        QTest::mouseClick(control<QAbstractButton>(name), Qt::LeftButton);
    }

    // "Отчет", and the wait until the report is in the grid and the button is back.
    bool build() const
    {
        click("Command1");
        // The condition is tested before the first wait, so a press that starts no report, such as
        // one with a wrong date, returns true at once. True therefore means only that the button
        // is enabled; the callers check grid, captions and messages for the outcome.
        return QTest::qWaitFor([this] { return control<QWidget>("Command1")->isEnabled(); });
    }

    // Only fills in the fields. The report in the grid keeps its old period until the next
    // build().
    void setPeriod(const QString& from, const QString& to) const
    {
        control<QLineEdit>("FromDate")->setText(from);
        control<QLineEdit>("ToDate")->setText(to);
    }

    // Asked of the view on each call, so a test never holds on to a model that the window may have
    // replaced.
    QAbstractItemModel* grid() const { return control<QTableView>("DG")->model(); }

    // Reads the display text, with its rounding, thousands comma and "kb", as the user sees it.
    // The unrounded figure is under Qt::EditRole.
    QStringList gridRow(int row) const
    {
        QStringList cells;
        for (int column = 0; column < grid()->columnCount(); ++column)
            cells << grid()->index(row, column).data().toString();
        return cells;
    }

    QStringList gridHeadings() const
    {
        QStringList headings;
        for (int column = 0; column < grid()->columnCount(); ++column)
            headings << grid()->headerData(column, Qt::Horizontal).toString();
        return headings;
    }

    QStringList entries(const char* list) const
    {
        QStringList texts;
        const auto* widget = control<QListWidget>(list);
        for (int i = 0; i < widget->count(); ++i)
            texts << widget->item(i)->text();
        return texts;
    }

    // The row has to be in view, because the click goes to the middle of its visible rectangle.
    // The list may change on the double-click, so row numbers taken earlier may no longer fit.
    void doubleClick(const char* list, int row) const
    {
        auto* widget = control<QListWidget>(list);
        const QRect place = widget->visualItemRect(widget->item(row));
        // As the window system delivers it: a click, then the second press as a double-click.
        QTest::mouseClick(widget->viewport(), Qt::LeftButton, {}, place.center());
        QTest::mouseDClick(widget->viewport(), Qt::LeftButton, {}, place.center());
        QTest::mouseRelease(widget->viewport(), Qt::LeftButton, {}, place.center());
    }

    void closeWindow()
    {
        // Closing only starts the end of the window; its deletion needs the event loop, which
        // QTRY_VERIFY keeps turning. A failure here is recorded but returns from this helper
        // alone, so the caller's next lines still run.
        window->close();
        QTRY_VERIFY(window.isNull());
    }
};

// Sends one event straight to the widget, with the button that changed and the buttons held given
// apart. A move changes no button, so it passes Qt::NoButton and names the held ones in buttons.
void sendMouse(QWidget* widget, QEvent::Type type, QPoint global, Qt::MouseButton button,
    Qt::MouseButtons buttons)
{
    // Worked out from the global point for each event, since the dragged page moves between events
    // and the same global point then lies elsewhere on it.
    const QPointF local = widget->mapFromGlobal(QPointF(global));
    QMouseEvent event(type, local, QPointF(global), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

// The report work held at a safe point until it is let go, then the real one: what the
// window does while a long report runs can be watched without a large database. It
// must outlive the window, whose job refers to it.
struct HeldReport {
    // Starts at zero, so the work waits until a test releases it. Each run takes one permit, and a
    // second run would need a second release.
    QSemaphore letGo;
    // Released once the work has returned or thrown.
    QSemaphore returned;
    // Written on the job's thread and read on the test's, hence the atomics.
    std::atomic<int> runs { 0 };
    std::atomic<bool> stopped { false };
    std::atomic<Qt::HANDLE> thread { nullptr };

    OtchetFrm::ReportWork work()
    {
        // The lambda keeps a pointer to this object and copies nothing, so a HeldReport has to be
        // declared before the WindowFixture: locals are destroyed in reverse order, and the window
        // goes first.
        return [this](const StoreLocation& file, const ReportParameters& parameters,
                   JobControl& control) {
            // Releasing in a destructor covers both ways out. The object is destroyed last, so
            // whoever acquires the semaphore knows that stopped has its final value and that the
            // report has been summed or given up.
            struct Returned {
                QSemaphore& semaphore;
                ~Returned() { semaphore.release(); }
            } signalReturn { returned };
            ++runs;
            thread = QThread::currentThreadId();
            try {
                // Waits for the permit a millisecond at a time and looks for a stop request in
                // between. A plain acquire() would never notice the request, and a closing window
                // that waits for the work would hang.
                while (!letGo.tryAcquire(1, 1))
                    control.checkStop();
            } catch (const JobStopped&) {
                // Notes only a stop that arrived while the work was held. The exception goes on to
                // the job, which has to see it to end as stopped.
                stopped = true;
                throw;
            }
            return runReportJob(file, parameters, control);
        };
    }
};

// Counts the paint events a widget gets.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Adds one for a paint event and zero for any other. Returning false lets the event
        // through, so the widget still paints itself.
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

// The controls that change or use the report's input. Tests expect all of them disabled during a
// build and enabled again after it, whether it succeeded or failed.
const char* const kBlockedWhileBuilding[]
    = { "Command1", "Command2", "Frame1", "ForOtchet", "UserList" };

} // namespace

// Each slot makes its own fixture, so the tests share no state and can run singly or in any order.
// A slot ending in _data supplies the rows for the test of the same name.
class TestOtchetFrm : public test::WindowTest {
    Q_OBJECT

private Q_SLOTS:
    void opensWithTheSavedSettingsAndTheNames_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("fromDate");
        QTest::addColumn<QString>("toDate");
        QTest::addColumn<int>("kind");

        // The month so far.
        QTest::newRow("no otchet.ini yet") << QByteArray() << "01.07.2006"
                                           << "03.07.2006" << 0;
        QTest::newRow("July, kind 3") << QByteArray(
            "[FromDate]\r\n01.07.2006\r\n[ToDate]\r\n31.07.2006\r\n[Trafic]\r\n 3 \r\n"
            "[UserList]\r\npc-1\r\n") << "01.07.2006"
                                      << "31.07.2006" << 3;
    }

    void opensWithTheSavedSettingsAndTheNames()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, fromDate);
        QFETCH(QString, toDate);
        QFETCH(int, kind);

        WindowFixture f;
        // The fixture has already written an otchet.ini, so the row for a first start has to
        // remove it; leaving it in place would test the saved dates.
        if (file.isEmpty())
            QVERIFY(QFile::remove(f.folder.file(kReportSettings)));
        else
            f.folder.write(kReportSettings, file);
        QVERIFY(f.open());
        QCOMPARE(f.window->windowTitle(),
            QStringLiteral("Отчет по интернет трафику для сетевого оборудования Virel"));
        QCOMPARE(f.control<QLineEdit>("FromDate")->text(), fromDate);
        QCOMPARE(f.control<QLineEdit>("ToDate")->text(), toDate);
        // Compares all four options, so the test also fails if a second one is checked. With kind
        // 3, Option1_0 to Option1_2 must be off and Option1_3 on.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(f.control<QRadioButton>(qPrintable(QStringLiteral("Option1_%1").arg(i)))
                         ->isChecked(),
                i == kind);
        QCOMPARE(f.entries("UserList"),
            QStringList(
                { "pc-1", "pc-2", userNamesSeparator(), "mail.example.ru", "pc-1", "pc-2" }));
        // Holds for both rows: pc-1 under [UserList] in the second file is not brought back as a
        // chosen user.
        QCOMPARE(f.entries("ForOtchet"), QStringList());
        QVERIFY(!f.control<QWidget>("PrintWin")->isVisible());
        QCOMPARE(f.control<QWidget>("Frame1")->geometry(), QRect(8, 8, 145, 281));
        QCOMPARE(f.control<QWidget>("Command2")->geometry(), QRect(160, 8, 25, 25));
        QVERIFY(f.platform.messages.isEmpty());
        f.closeWindow();
    }

    // Laid out in pixels for the small dialog font: every option, caption and date
    // shows whole.
    void everyCaptionShowsWhole()
    {
        WindowFixture f;
        QVERIFY(f.open());
        const QStringList cut = test::cutCaptions(*f.window);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
        f.closeWindow();
    }

    void buildsTheReport()
    {
        WindowFixture f;
        QVERIFY(f.open());
        f.setPeriod("26.06.2006", "03.07.2006");
        QVERIFY(f.build());
        // Exactly two captions: one naming the period when the build starts, one when the report
        // is in the grid.
        QCOMPARE(f.titles,
            QStringList({ "Формирование отчета с 26.06.2006 по 03.07.2006", "Отчет сформирован" }));
        // Only days with traffic get a column. The period covers eight days, but the records of
        // named users fall on three of them.
        QCOMPARE(f.gridHeadings(),
            QStringList({ "Пользователь", "Итого", "26.06.2006", "27.06.2006", "01.07.2006" }));
        QCOMPARE(f.grid()->rowCount(), 3);
        QCOMPARE(f.gridRow(0), QStringList({ "mail.example.ru", "1kb", "", "", "1kb" }));
        QCOMPARE(f.gridRow(1), QStringList({ "pc-1", "2,049kb", "2,048kb", "1kb", "" }));
        QCOMPARE(f.gridRow(2), QStringList({ "pc-2", "4kb", "", "4kb", "" }));
        // The cell's value stays unrounded: 2048 + 410 / 1024 is about 2048.4 kilobytes, while its
        // text says 2,048kb.
        QCOMPARE(f.grid()->index(1, 2).data(Qt::EditRole).toDouble(), 2048 + 410 / 1024.0);

        // Chosen users restrict the report only while "По пользователям" is checked.
        f.doubleClick("UserList", 1);
        // Choosing the same user again adds a second entry, and a double-click in ForOtchet takes
        // away just the entry clicked.
        f.doubleClick("UserList", 1);
        QCOMPARE(f.entries("ForOtchet"), QStringList({ "pc-2", "pc-2" }));
        f.doubleClick("ForOtchet", 0);
        QCOMPARE(f.entries("ForOtchet"), QStringList({ "pc-2" }));
        QVERIFY(f.build());
        QCOMPARE(f.grid()->rowCount(), 3);
        f.control<QCheckBox>("Check1")->setChecked(true);
        QVERIFY(f.build());
        QCOMPARE(f.grid()->rowCount(), 1);
        // Restricted to pc-2, the report also loses the days on which pc-2 had no traffic, leaving
        // the name, the total and 27.06.2006.
        QCOMPARE(f.gridRow(0), QStringList({ "pc-2", "4kb", "4kb" }));

        // A date that is no date is named, and the report shown stays.
        f.setPeriod("31.06.2006", "03.07.2006");
        // June has 30 days, so 31.06.2006 has the right form but is no date. No report is started,
        // and the wait in build() ends at once.
        QVERIFY(f.build());
        QCOMPARE(f.platform.messages.size(), 1);
        QVERIFY2(f.platform.messages.first().contains(QStringLiteral("«31.06.2006»")),
            qPrintable(f.platform.messages.first()));
        QCOMPARE(f.window->windowTitle(), QStringLiteral("Отчет сформирован"));
        QCOMPARE(f.gridRow(0), QStringList({ "pc-2", "4kb", "4kb" }));
        f.closeWindow();
    }

    // "Отчет" returns at once; the report is summed off the window's thread while the
    // window paints, and a second press meanwhile starts nothing.
    void buildRunsWhileTheWindowAnswers()
    {
        // Declared before the fixture, so it outlives the window whose job uses it.
        HeldReport held;
        WindowFixture f;
        QVERIFY(f.open());
        f.window->setReportWork(held.work());
        QSignalSpy built(f.window.data(), &OtchetFrm::reportBuilt);
        f.click("Command1");
        QVERIFY(f.window->isBuilding());
        for (const char* name : kBlockedWhileBuilding)
            QVERIFY2(!f.control<QWidget>(name)->isEnabled(), name);
        QCOMPARE(f.window->windowTitle(),
            QStringLiteral("Формирование отчета с 26.06.2006 по 03.07.2006"));
        // Called directly because the disabled button would ignore a click. This reaches the
        // window's own guard against a second build; the count of runs below shows that it held.
        f.window->buildReport();

        PaintCounter counter;
        QWidget* viewport = f.control<QTableView>("DG")->viewport();
        viewport->installEventFilter(&counter);
        // Asks for a repaint that only the event loop can deliver. If the window's thread were
        // busy summing, neither this paint nor the timer's ticks would arrive.
        viewport->update();
        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
        ticker.start(5);
        QTRY_VERIFY(ticks >= 3 && counter.paints > 0);
        // Checked after the ticks and the paint, which proves that they happened during the build
        // and not after it.
        QVERIFY(f.window->isBuilding());
        QVERIFY(built.isEmpty());

        held.letGo.release();
        // The signal cannot slip in between the release and this wait, because the job's end is
        // handled in this thread's event loop, which does not turn before the wait begins.
        QVERIFY(built.wait(10000));
        QCOMPARE(held.runs.load(), 1);
        QVERIFY(held.thread.load() != QThread::currentThreadId());
        for (const char* name : kBlockedWhileBuilding)
            QVERIFY2(f.control<QWidget>(name)->isEnabled(), name);
        QCOMPARE(f.grid()->rowCount(), 3);
        QCOMPARE(f.gridRow(1), QStringList({ "pc-1", "2,049kb", "2,048kb", "1kb", "" }));
        QCOMPARE(f.titles,
            QStringList({ "Формирование отчета с 26.06.2006 по 03.07.2006", "Отчет сформирован" }));
        QVERIFY(f.platform.messages.isEmpty());
        f.closeWindow();
    }

    void closingMidBuildIsSafe_data()
    {
        QTest::addColumn<bool>("workDone");
        QTest::newRow("report still summed") << false;
        QTest::newRow("report summed, not yet shown") << true;
    }

    // The window closes at once, stopping a report it no longer needs, and keeps its
    // close: otchet.ini written, the connection closed, nothing told.
    void closingMidBuildIsSafe()
    {
        // workDone picks which side of the work's end the close falls on: while it is still
        // waiting, or after it has returned but before the window has handled the result.
        QFETCH(bool, workDone);
        HeldReport held;
        WindowFixture f;
        QVERIFY(f.open());
        f.window->setReportWork(held.work());
        bool closed = false;
        QObject::connect(f.window.data(), &OtchetFrm::closed, [&closed] { closed = true; });
        f.click("Command1");
        if (workDone) {
            held.letGo.release();
            // The job's end now waits in the event loop, which has not turned yet.
            held.returned.acquire();
        }
        f.closeWindow();
        QVERIFY(closed);
        // Only the work that was still held sees the stop request; the finished one was let
        // through and left stopped at false.
        QCOMPARE(held.stopped.load(), !workDone);
        // The window is gone by now, so a permit that is already there shows that the work ended
        // first. The other row used up its permit above.
        if (!workDone)
            QVERIFY2(held.returned.tryAcquire(), "the close waits for the work to return");
        QVERIFY(!f.titles.contains(QStringLiteral("Отчет сформирован")));
        QVERIFY(f.platform.messages.isEmpty());
        QVERIFY(f.folder.read(kReportSettings).startsWith("[FromDate]\r\n26.06.2006\r\n"));
    }

    void failingBuildIsTold_data()
    {
        QTest::addColumn<bool>("removed");
        QTest::addColumn<QString>("reason");
        QTest::newRow("base.mdb taken away") << true << "no such file";
        QTest::newRow("base.mdb damaged") << false << "not a database";
    }

    // The report's own connection fails: the reason is told, the report shown before
    // stays with its caption, and the controls are free again.
    void failingBuildIsTold()
    {
        QFETCH(bool, removed);
        QFETCH(QString, reason);
        WindowFixture f;
        QVERIFY(f.open());
        // A good report comes first, so that there is a grid and a caption for the failed build to
        // leave alone.
        QVERIFY(f.build());
        QCOMPARE(f.grid()->rowCount(), 3);
        const QString base = f.folder.file(QStringLiteral("base.mdb"));
        if (removed) {
            QVERIFY(QFile::remove(base));
        } else {
            // 4096 bytes of x leave a file that exists and can be read but is no database, which
            // has to be told apart from a missing one.
            QFile file(base);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(QByteArray(4096, 'x'));
        }
        // Drops the captions of the first build, so the last one checked below can only come from
        // the failed build putting the old caption back.
        f.titles.clear();
        QVERIFY(f.build());
        QCOMPARE(f.platform.messages.size(), 1);
        const QString message = f.platform.messages.first();
        QVERIFY2(message.startsWith(QStringLiteral("Не удалось сформировать отчет:\n"))
                && message.contains(reason),
            qPrintable(message));
        QCOMPARE(f.titles.last(), QStringLiteral("Отчет сформирован"));
        QCOMPARE(f.grid()->rowCount(), 3);
        for (const char* name : kBlockedWhileBuilding)
            QVERIFY2(f.control<QWidget>(name)->isEnabled(), name);
        f.closeWindow();
    }

    // The grid's own fitting reads the rows in view and a thousand more; the longest
    // name here is the last row, beyond them.
    void userColumnTakesTheLongestName()
    {
        WindowFixture f;
        {
            // The inner block closes this connection before the window opens its own. One
            // transaction covers all 1101 records, which spares a commit for each.
            Database database = openWorkingDatabase(f.folder.file(QStringLiteral("base.mdb")), {});
            Transaction transaction(database);
            for (int i = 0; i < 1100; ++i)
                test::addTraffic(database,
                    { "2006-06-28 09:00:00", QStringLiteral("user-%1").arg(i, 4, 10, QChar(u'0')),
                        {}, 0, 1024 });
            test::addTraffic(database,
                { "2006-06-28 09:00:00", "zz-host-for-the-accounts-department-upstairs", {}, 0,
                    1024 });
            transaction.commit();
        }
        QVERIFY(f.open());
        QVERIFY(f.build());
        auto* grid = f.control<QTableView>("DG");
        QCOMPARE(f.grid()->rowCount(), 1104);
        const QFontMetrics metrics = grid->fontMetrics();
        for (int row = 0; row < f.grid()->rowCount(); ++row) {
            const QString user = f.grid()->index(row, 0).data().toString();
            // The name's width plus 6 pixels of margin has to fit the column, in every row and not
            // just in the ones on screen.
            QVERIFY2(metrics.horizontalAdvance(user) + 6 <= grid->columnWidth(0), qPrintable(user));
        }
        f.closeWindow();
    }

    // Without chosen users only named addresses count, so a database without names
    // gives an empty report: the grid's place says why and what to do.
    void emptyReportSaysWhy_data()
    {
        QTest::addColumn<bool>("named");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QStringList>("said");
        // Traffic exists from 26.06.2006, but under bare addresses only. The other two rows start
        // on 02.07.2006, a day after the last record, so there the names are known and the traffic
        // is missing.
        QTest::newRow("no names yet") << false << "26.06.2006" << QString()
                                      << QStringList { "нет имен пользователей", "«Имена IP»" };
        QTest::newRow("names, no traffic of theirs")
            << true << "02.07.2006" << QString()
            << QStringList { "«Имена IP»", "«По пользователям»", "с 02.07.2006 по 03.07.2006" };
        QTest::newRow("chosen users without traffic")
            << true << "02.07.2006"
            << "pc-2" << QStringList { "У выбранных пользователей нет трафика" };
    }

    void emptyReportSaysWhy()
    {
        QFETCH(bool, named);
        QFETCH(QString, from);
        QFETCH(QString, chosen);
        QFETCH(QStringList, said);
        WindowFixture f(named);
        QVERIFY(f.open());
        auto* note = f.control<QLabel>("EmptyReport");
        QVERIFY(!note->isVisible());
        if (!chosen.isEmpty()) {
            // Finds the first entry with this text, the one above the separator.
            f.doubleClick("UserList", int(f.entries("UserList").indexOf(chosen)));
            f.control<QCheckBox>("Check1")->setChecked(true);
        }
        f.setPeriod(from, "03.07.2006");
        QVERIFY(f.build());
        QCOMPARE(f.grid()->rowCount(), 0);
        QVERIFY(note->isVisible());
        for (const QString& words : said)
            QVERIFY2(note->text().contains(words), qPrintable(note->text()));
        QVERIFY(f.control<QTableView>("DG")->viewport()->rect().contains(note->geometry()));
        QVERIFY(f.platform.messages.isEmpty());

        // A report with rows takes the note away.
        f.setPeriod("26.06.2006", "03.07.2006");
        // With names, unchecking the box brings back all named users, even if pc-2 is still
        // chosen. Without names the box has to be checked, because only a chosen user can appear.
        f.control<QCheckBox>("Check1")->setChecked(!named);
        // UserList has no names to double-click here, so the address goes into the chosen list
        // directly. Its 1024 bytes of 26.06.2006 give the report a row.
        if (!named)
            f.control<QListWidget>("ForOtchet")->addItem(QStringLiteral("10.0.0.1"));
        QVERIFY(f.build());
        QVERIFY(f.grid()->rowCount() > 0);
        QVERIFY(!note->isVisible());
        f.closeWindow();
    }

    void previewsDragsAndCloses()
    {
        WindowFixture f;
        QVERIFY(f.open());
        auto* panel = f.control<QWidget>("PrintWin");

        // Nothing to draw yet, or nothing in the report: said so, and no panel.
        f.click("Command2");
        f.setPeriod("01.01.2007", "31.01.2007");
        QVERIFY(f.build());
        f.click("Command2");
        QCOMPARE(f.platform.messages.size(), 2);
        QVERIFY(!panel->isVisible());

        f.setPeriod("26.06.2006", "03.07.2006");
        QVERIFY(f.build());
        f.click("Command2");
        QVERIFY(panel->isVisible());
        QCOMPARE(panel->size(), f.window->frameGeometry().size());
        auto* page = f.control<QWidget>("PrintBox");
        QCOMPARE(page->size(), f.window->page().image.size());
        // QImage treats images of different formats as unequal, so the grab is converted to the
        // page's format before the pixels are compared.
        QCOMPARE(
            page->grab().toImage().convertToFormat(QImage::Format_RGB32), f.window->page().image);

        // The page follows the pointer by exactly its movement, and goes on from there.
        const QPoint start = page->pos();
        const QPoint grab = page->mapToGlobal(QPoint(10, 10));
        sendMouse(page, QEvent::MouseButtonPress, grab, Qt::LeftButton, Qt::LeftButton);
        sendMouse(page, QEvent::MouseMove, grab + QPoint(30, 10), Qt::NoButton, Qt::LeftButton);
        QCOMPARE(page->pos(), start + QPoint(30, 10));
        sendMouse(page, QEvent::MouseButtonRelease, grab + QPoint(30, 10), Qt::LeftButton, {});
        // Without the left button the page stays.
        sendMouse(page, QEvent::MouseMove, grab + QPoint(80, 80), Qt::NoButton, Qt::RightButton);
        QCOMPARE(page->pos(), start + QPoint(30, 10));
        // The pointer presses where it let go, which is the same spot on the page as before, since
        // the page moved along with it.
        const QPoint again = grab + QPoint(30, 10);
        sendMouse(page, QEvent::MouseButtonPress, again, Qt::LeftButton, Qt::LeftButton);
        sendMouse(page, QEvent::MouseMove, again + QPoint(-5, 7), Qt::NoButton, Qt::LeftButton);
        sendMouse(page, QEvent::MouseMove, again + QPoint(-15, 9), Qt::NoButton,
            Qt::LeftButton | Qt::RightButton);
        sendMouse(page, QEvent::MouseButtonRelease, again + QPoint(-15, 9), Qt::LeftButton, {});
        // Only the distance from the press counts: (30, 10) from the first drag plus (-15, 9) from
        // the second gives (15, 19). Adding up both moves of the second drag would give (10, 26).
        // Holding the right button as well does not stop the drag.
        QCOMPARE(page->pos(), start + QPoint(15, 19));

        // A click on the page keeps the panel; one beside it hides it.
        QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(panel->isVisible());
        // Five pixels past the page's lower right corner, a point of the panel that the page does
        // not cover.
        QTest::mouseClick(panel, Qt::LeftButton, {}, page->geometry().bottomRight() + QPoint(5, 5));
        QVERIFY(!panel->isVisible());
        // Hiding the panel does not put the dragged page back.
        QCOMPARE(page->pos(), start + QPoint(15, 19));
        QCOMPARE(f.platform.messages.size(), 2);
        f.closeWindow();
    }

    void previewClosesOnlyOnALeftClickBeside_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<bool>("closes");
        QTest::newRow("left") << Qt::LeftButton << true;
        QTest::newRow("right") << Qt::RightButton << false;
        QTest::newRow("middle") << Qt::MiddleButton << false;
        QTest::newRow("back") << Qt::BackButton << false;
    }

    void previewClosesOnlyOnALeftClickBeside()
    {
        QFETCH(Qt::MouseButton, button);
        QFETCH(bool, closes);
        WindowFixture f;
        QVERIFY(f.open());
        QVERIFY(f.build());
        f.click("Command2");
        auto* panel = f.control<QWidget>("PrintWin");
        QVERIFY(panel->isVisible());
        const QPoint beside
            = f.control<QWidget>("PrintBox")->geometry().bottomRight() + QPoint(5, 5);
        QTest::mouseClick(panel, button, {}, beside);
        // Whatever the button, the press lands on the same spot beside the page, so only the
        // button decides whether the panel stays.
        QCOMPARE(panel->isVisible(), !closes);
        f.closeWindow();
    }

    void prints_data()
    {
        QTest::addColumn<bool>("printer");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("pdfAnswer");
        QTest::addColumn<QString>("written");
        QTest::newRow("on the default printer") << true << QString() << QString() << QString();
        QTest::newRow("the printer refuses") << true << "out of paper" << QString() << QString();
        // The name is typed without an extension and .pdf is added. In the next row the extension
        // is there in capitals and is kept, not turned into July.PDF.pdf.
        QTest::newRow("no printer: into a PDF file") << false << QString() << "report"
                                                     << "report.pdf";
        QTest::newRow("no printer: a name with its extension") << false << QString() << "July.PDF"
                                                               << "July.PDF";
        QTest::newRow("no printer, no file chosen") << false << QString() << "" << QString();
    }

    void prints()
    {
        QFETCH(bool, printer);
        QFETCH(QString, refusal);
        QFETCH(QString, pdfAnswer);
        QFETCH(QString, written);

        WindowFixture f;
        f.platform.printerPresent = printer;
        f.platform.printFailure = refusal;
        const QString pdf = pdfAnswer.isEmpty() ? QString() : f.folder.file(pdfAnswer);
        // Only the rows without a printer reach the file dialog, so only they queue an answer for
        // it.
        if (!printer)
            f.platform.fileAnswers << pdf;
        QVERIFY(f.open());
        QVERIFY(f.build());
        f.click("Command2");
        auto* panel = f.control<QWidget>("PrintWin");
        QVERIFY(panel->isVisible());
        f.click("Command3");

        // Cut again here from the window's page, to be compared with the images the platform
        // received.
        const QList<QImage> sheets = cutSheets(f.window->page(), Qt::white);
        QCOMPARE(sheets.size(), 1);
        if (printer) {
            QCOMPARE(f.platform.printedSheets, refusal.isEmpty() ? sheets : QList<QImage>());
        } else {
            QVERIFY(f.platform.printedSheets.isEmpty());
            QCOMPARE(f.platform.fileDialogs.size(), 1);
            QCOMPARE(f.platform.fileDialogs.first().filter.pattern, QStringLiteral("*.pdf"));
        }
        // Printing counts as done if the printer took the sheets or a file was chosen. A refusal
        // or a dialog without a file leaves done false, and the preview has to stay open for
        // another try.
        const bool done = (printer && refusal.isEmpty()) || !pdf.isEmpty();
        if (!pdf.isEmpty()) {
            // The same sheets as the printer's, as text a reader can search.
            const test::PdfText text = test::readPdfText(f.folder.read(written));
            QVERIFY2(text.failure.isEmpty(), qPrintable(text.failure));
            QCOMPARE(text.pages.size(), sheets.size());
            // The words are compared sorted, so the order in which the PDF stores them does not
            // matter.
            QCOMPARE(test::sortedWords(text.pages), test::sortedWords(f.window->page().texts));
        }
        if (!refusal.isEmpty()) {
            QCOMPARE(f.platform.messages.size(), 1);
            QVERIFY(f.platform.messages.first().contains(refusal));
        } else if (!pdf.isEmpty()) {
            // The message names the file written, with the extension it was given.
            QCOMPARE(f.platform.messages,
                QStringList({ QStringLiteral("Печать завершена! Отчет записан в файл PDF:\n")
                    + QDir::toNativeSeparators(f.folder.file(written)) }));
        } else {
            QCOMPARE(
                f.platform.messages, done ? QStringList({ "Печать завершена!" }) : QStringList());
        }
        QCOMPARE(panel->isVisible(), !done);

        // Printing leaves the page as it was: drawn again, it comes out the same.
        const QImage printed = f.window->page().image;
        // In the rows where printing was not done the panel is still showing, and the page is
        // drawn again all the same.
        f.click("Command2");
        QVERIFY(panel->isVisible());
        QCOMPARE(f.window->page().image, printed);
        f.closeWindow();
    }

    // The grid's model over a report, bound, rebound and unbound.
    void gridModelIsSound()
    {
        ReportTableModel model;
        // Watches the model from here on and fails the test if its signals, row counts or indexes
        // contradict each other, above all when bind() swaps the table.
        QAbstractItemModelTester tester(
            &model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // One day gives three columns: user, total and the day. 1536 bytes are 1.5 kilobytes and
        // show as 2kb; the empty cell of pc-2 means no traffic and shows no text at all.
        const ReportTable first(
            { "2006-06-26" }, { { "pc-1", 1536, { 1536 } }, { "pc-2", 0, { {} } } });
        const ReportTable second({}, {});
        model.bind(&first);
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.columnCount(), 3);
        QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("26.06.2006"));
        QCOMPARE(model.index(0, 2).data().toString(), QStringLiteral("2kb"));
        QCOMPARE(model.index(1, 2).data().toString(), QString());
        QVERIFY(!(model.flags(model.index(0, 0)) & Qt::ItemIsEditable));
        model.bind(&second);
        // A table without days still has the user and total columns.
        QCOMPARE(model.columnCount(), 2);
        model.bind(nullptr);
        QCOMPARE(model.rowCount(), 0);
    }

    void closingWritesTheSettings()
    {
        WindowFixture f;
        QVERIFY(f.open());
        f.setPeriod("01.07.2006", "31.07.2006");
        f.click("Option1_2");
        QVERIFY(f.build());
        bool closed = false;
        QObject::connect(f.window.data(), &OtchetFrm::closed, [&closed] { closed = true; });
        f.closeWindow();
        QVERIFY(closed);
        // Compared byte for byte: CRLF line ends, the kind with a space on each side, and the
        // [UserList] heading written even though no user is chosen.
        QCOMPARE(f.folder.read(kReportSettings),
            QByteArray("[FromDate]\r\n01.07.2006\r\n[ToDate]\r\n31.07.2006\r\n[Trafic]\r\n 2 \r\n"
                       "[UserList]\r\n"));
        // The window's connection is closed: the file can be taken away at once.
        QVERIFY(QFile::remove(f.folder.file(QStringLiteral("base.mdb"))));
    }

    // 768 x 571 is the window's outer size, frame and title bar included: the size it
    // has when restored from maximised.
    void restoredWindowHasItsDesignedOuterSize()
    {
        WindowFixture f;
        QVERIFY(f.open());
        QVERIFY(f.window->isMaximized());
        f.window->showNormal();
        // Retried because the window system may apply the restored size only after showNormal()
        // has returned.
        QTRY_COMPARE(f.window->frameGeometry().size(), QSize(768, 571));
        // Makes sure there is a frame at all; without one the inner and outer sizes would be equal
        // and the check above would prove nothing.
        QVERIFY(f.window->size() != f.window->frameGeometry().size());
        f.closeWindow();
    }

    // Sizes that would be negative are left as they were, without a message.
    void tinyWindowKeepsWhatCannotShrink()
    {
        WindowFixture f;
        QVERIFY(f.open());
        f.window->showNormal();
        f.window->resize(800, 600);
        QTRY_COMPARE(f.window->size(), QSize(800, 600));
        const QSize outer = f.window->frameGeometry().size();
        auto* grid = f.control<QWidget>("DG");
        // Child sizes follow the outer size, frame included: 175 less in width and 48 less in
        // height for the grid, 488 less in height for UserList.
        QCOMPARE(grid->size(), QSize(outer.width() - 175, outer.height() - 48));
        QCOMPARE(f.control<QWidget>("UserList")->height(), outer.height() - 488);

        // Each size is judged by itself. 170 plus the side frames less 175 is negative, as long as
        // the frames take less than 5 pixels together, so the grid keeps its width; 300 less 488
        // keeps the height of UserList. The grid's height, at least 300 - 48 = 252, can still
        // shrink and does.
        f.window->resize(170, 300);
        QTRY_COMPARE(f.window->size(), QSize(170, 300));
        const QSize small = f.window->frameGeometry().size();
        QCOMPARE(grid->width(), outer.width() - 175);
        QCOMPARE(grid->height(), small.height() - 48);
        QCOMPARE(f.control<QWidget>("UserList")->height(), outer.height() - 488);
        QVERIFY(f.platform.messages.isEmpty());
        f.closeWindow();
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(TestOtchetFrm)
#include "tst_otchetfrm.moc"
