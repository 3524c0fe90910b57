/*
 * Drives the IPWin panel as a user would, by clicking its buttons, then reads back the grid, the
 * main window's title, the recorded messages and the database tables. Each test builds its own
 * Window and fills the fixture's tables before it calls openOver, because the grid shows what was
 * stored at that moment. A run started by a click works over a connection of its own, so the tests
 * turn the event loop until it ends and compare the tables afterwards. Several tests keep a run
 * waiting by taking the write lock on the fixture's connection.
 */
#include "naming/IPWin.h"

#include "CaptionFit.h"
#include "NamingFixture.h"
#include "ScriptedPlatform.h"
#include "ScriptedResolver.h"
#include "ShortBusyWait.h"

#include "WindowTest.h"
#include "core/BackgroundJob.h"
#include "naming/AddressReplacement.h"
#include "naming/NameDiscovery.h"
#include "store/ResultSet.h"

#include <QAbstractItemModelTester>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTableView>
#include <QTimer>
#include <QtTest>

using namespace virel;

namespace {

// The main window the panel opens over, with the panel as its child.
struct Window {
    // Members are destroyed from the last to the first, so main goes before the resolver, the
    // platform and the fixture, and takes the panel with it. The panel is built on those three and
    // must not outlive them; declaring main above them would turn that order round.
    test::NamingFixture fixture;
    test::ScriptedPlatform platform;
    test::ScriptedResolver resolver;
    QWidget main;
    // Owned by main through Qt's parent link, so nothing here deletes it. A test may still delete
    // it early, because a child takes itself out of its parent's list.
    IPWin* win;

    explicit Window(test::NamingFixture::Engine engine = test::NamingFixture::Engine::File)
        : fixture(engine)
        , win(new IPWin(fixture.database(), platform, resolver, &main))
    {
        // The test of the centred place computes from main's outer frame. Main is shown because a
        // widget inside it counts as visible only when its ancestors are shown too.
        main.resize(814, 571);
        main.show();
    }

    template <typename T = QWidget> T* child(const char* name) const
    {
        // The search goes down from main through all descendants, so a control of the panel is
        // found by its object name alone. A missing name or a wrong type throws with the name in
        // the text instead of handing a null pointer on.
        auto* found = main.findChild<T*>(QString::fromLatin1(name));
        if (!found)
            throw std::runtime_error(std::string("no control ") + name);
        return found;
    }
    QTableView* grid() const { return child<QTableView>("DG2"); }
    void click(const char* name) const
    {
        // A mouse press and release go to the widget itself, so a disabled button does not react,
        // just as for a user.
        QTest::mouseClick(child<QPushButton>(name), Qt::LeftButton);
    }

    // One column of what the grid shows.
    QStringList shown(int column) const
    {
        QStringList values;
        const QAbstractItemModel* model = grid()->model();
        // A grid without a model gives an empty list, the same as a model without rows. Tests that
        // care about the difference ask for the model itself.
        for (int row = 0; model && row < model->rowCount(); ++row)
            values << model->index(row, column).data().toString();
        return values;
    }
};

// Traffic that gives both runs something to do: sources with and without a reverse
// entry, destinations with a name, and pairs for the replacement to write.
void addNamingWork(test::NamingFixture& fixture, test::ScriptedResolver& resolver)
{
    // Sources 3, 6, 9 and 12 stay without a name and the other eight get one; of the destinations,
    // 4, 8 and 12 are named.
    for (int i = 1; i <= 12; ++i) {
        const QString source = QStringLiteral("192.168.1.%1").arg(i);
        const QString destination = QStringLiteral("10.0.0.%1").arg(i);
        fixture.addRecords({ { source, destination } });
        if (i % 3 != 0)
            resolver.setName(source, QStringLiteral("pc%1.lan").arg(i).toLatin1());
        if (i % 4 == 0)
            resolver.setName(destination, QStringLiteral("site%1.example").arg(i).toLatin1());
    }
    // The second pair matches the destination of record 5, so the replacement has a field to
    // rewrite and the discovery has a destination it already knows. The first address occurs in no
    // record.
    fixture.addPairs({ { "192.168.1.20", "pc20.lan" }, { "10.0.0.5", "gw5.lan" } });
}

// What the pressed button's run left in the database when nothing stopped it: the same
// work done from start to end on the fixture's own connection.
QStringList uninterruptedRun(const QByteArray& button)
{
    // A separate fixture and resolver keep this reference apart from the database under test,
    // while the same input makes the two comparable.
    test::NamingFixture fixture;
    test::ScriptedResolver resolver;
    addNamingWork(fixture, resolver);
    InlineJobControl control;
    if (button == "Command4")
        discoverNames(fixture.database(), resolver, control);
    else
        replaceAddresses(fixture.database(), control);
    // Pairs come first and records after them; callers join their own two lists in the same order
    // before they compare.
    return test::pairTexts(fixture.pairs()) + test::pairTexts(fixture.records());
}

} // namespace

class TestIPWin : public test::WindowTest {
    Q_OBJECT
    // The two runs that write, by their buttons.
    static void runs();
private Q_SLOTS:
    // Qt Test runs each private slot as a test, except that a slot ending in _data supplies the
    // rows for the slot of the same name without that ending. The helper runs() stands outside
    // this section so that it is not taken for a test.
    void controlsAtTheirPlaces_data();
    void controlsAtTheirPlaces();
    void everyCaptionShowsWhole();
    void decorationIsDrawn();
    void opensCentredWithPairsInAddressOrder();
    void listsAddressesWithCaseIgnoredInEveryScript_data() { test::addEngineColumn(); }
    void listsAddressesWithCaseIgnoredInEveryScript();
    void opensAndClosesOnAnEmptyTable();
    void discoveryShowsNewPairsOnTheNextOpening();
    void replacesAddressesFromItsButton();
    void reportsAFailedReplacement();
    void searchesUnnamedPairsByMask_data() { test::addEngineColumn(); }
    void searchesUnnamedPairsByMask();
    void saysWhatASearchCouldNotStore_data();
    void saysWhatASearchCouldNotStore();
    void answersWhileARunWaitsForTheDatabase_data() { runs(); }
    void answersWhileARunWaitsForTheDatabase();
    void runOutlivesTheWindowAndItsConnection_data() { runs(); }
    void runOutlivesTheWindowAndItsConnection();
    void waitsOutAWriterLongerThanABusyTimeout();
    void destroyedMidRunLeavesWholeGroups_data();
    void destroyedMidRunLeavesWholeGroups();
};

void TestIPWin::controlsAtTheirPlaces_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("Command4") << QStringLiteral("Command4") << QStringLiteral("Поиск имен для IP")
                              << QRect(376, 8, 113, 33) << QColor(0xFF, 0xC0, 0xC0);
    QTest::newRow("Command6") << QStringLiteral("Command6") << QStringLiteral("Заменить IP в базе")
                              << QRect(376, 48, 113, 33) << QColor(0xC0, 0xFF, 0xC0);
    // QColor() is invalid, which tells the test to leave this button's colour unchecked.
    QTest::newRow("Command5") << QStringLiteral("Command5") << QStringLiteral("Закрыть")
                              << QRect(376, 264, 113, 33) << QColor();
    QTest::newRow("Command14") << QStringLiteral("Command14") << QStringLiteral("Поиск")
                               << QRect(24, 56, 65, 25) << QColor();
}

void TestIPWin::controlsAtTheirPlaces()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QRect, place);
    QFETCH(QColor, colour);
    Window w;
    w.win->openOver(&w.main);
    const auto* button = w.child<QPushButton>(name.toLatin1().constData());
    QCOMPARE(button->text(), caption);
    QCOMPARE(button->geometry(), place);
    QVERIFY(button->isVisible());
    if (colour.isValid())
        QCOMPARE(button->palette().color(QPalette::Button), colour);
}

// Laid out in pixels for the main window's font: every caption and box shows whole.
void TestIPWin::everyCaptionShowsWhole()
{
    Window w;
    w.win->openOver(&w.main);
    const QStringList cut = test::cutCaptions(*w.win);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
}

// Image1 holds a picture of its own size, drawn in more than a colour or two.
void TestIPWin::decorationIsDrawn()
{
    Window w;
    w.win->openOver(&w.main);
    const auto* image = w.child<QLabel>("Image1");
    QCOMPARE(image->geometry(), QRect(392, 184, 80, 75));
    const QImage picture = image->pixmap().toImage();
    QCOMPARE(picture.size(), image->size());
    QSet<QRgb> colours;
    int painted = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb pixel = picture.pixel(x, y);
            colours.insert(pixel);
            painted += qAlpha(pixel) > 0 ? 1 : 0;
        }
    // The picture has 80 by 75, or 6000, pixels. More than 1500 and fewer than 6000 of them must
    // be other than fully transparent, so neither an empty picture nor a filled rectangle passes.
    QVERIFY2(colours.size() > 8, qPrintable(QString::number(colours.size())));
    QVERIFY(painted > picture.width() * picture.height() / 4);
    QVERIFY(painted < picture.width() * picture.height());
}

void TestIPWin::opensCentredWithPairsInAddressOrder()
{
    Window w;
    w.fixture.addPairs(
        { { "192.168.1.9", "pc9" }, { "192.168.1.10", "pc10" }, { "10.0.0.1", "10.0.0.1" } });
    QSignalSpy opened(w.win, &IPWin::opened);
    QSignalSpy closed(w.win, &IPWin::closed);
    QVERIFY(!w.win->isVisible());

    w.win->openOver(&w.main);
    QCOMPARE(opened.size(), 1);
    QVERIFY(w.win->isVisible());
    // Each half is rounded down by itself before the subtraction. If the frame adds nothing to 814
    // by 571, the panel stands at 407 - 248 = 159 and 285 - 152 = 133.
    const QSize outer = w.main.frameGeometry().size();
    QCOMPARE(w.win->geometry(),
        QRect(outer.width() / 2 - 497 / 2, outer.height() / 2 - 305 / 2, 497, 305));
    QCOMPARE(w.win->palette().color(QPalette::Window), QColor(0xE0, 0xE0, 0xE0));

    {
        // The tester watches the model for as long as it lives, so the block ends it before the
        // list is read again.
        QAbstractItemModelTester tester(w.grid()->model());
        QCOMPARE(w.shown(1), (QStringList { "10.0.0.1", "192.168.1.10", "192.168.1.9" }));
        QCOMPARE(w.shown(2), (QStringList { "10.0.0.1", "pc10", "pc9" }));
        // Column numbers count the hidden column 0 as well, so 1 is the address and 2 its name.
        QVERIFY(w.grid()->isColumnHidden(0));
        QCOMPARE(
            w.grid()->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("RealIP"));
    }

    // Opening again while shown reads the list again.
    w.fixture.addPairs({ { "192.168.1.11", "pc11" } });
    w.win->openOver(&w.main);
    QCOMPARE(w.shown(1).size(), 4);

    w.click("Command5");
    QCOMPARE(closed.size(), 1);
    QVERIFY(!w.win->isVisible());
    // A closed panel leaves the grid with no model at all, while an open one over an empty table
    // has a model with no rows.
    QCOMPARE(w.grid()->model(), nullptr);
}

// An address written as a name (from traffic named before) sorts with letter case
// ignored in Cyrillic as in Latin; spellings of one address in the order they came.
void TestIPWin::listsAddressesWithCaseIgnoredInEveryScript()
{
    QFETCH(test::NamingFixture::Engine, engine);
    Window w(engine);
    if (!w.fixture.isOpen())
        QSKIP("VIREL_TEST_POSTGRES names no test server");
    // Plain character order would put Beta before alpha, and folding Latin letters alone would
    // still put Сон before склад. The two spellings of склад tie, so the one added first stays
    // first.
    w.fixture.addPairs(
        { { "склад", "a" }, { "Сон", "b" }, { "Beta", "c" }, { "Склад", "d" }, { "alpha", "e" } });
    w.win->openOver(&w.main);
    QCOMPARE(w.shown(1), (QStringList { "alpha", "Beta", "склад", "Склад", "Сон" }));
}

void TestIPWin::opensAndClosesOnAnEmptyTable()
{
    Window w;
    w.win->openOver(&w.main);
    QVERIFY(w.grid()->model());
    QCOMPARE(w.grid()->model()->rowCount(), 0);
    w.click("Command5");
    QVERIFY(!w.win->isVisible());
    QVERIFY(w.platform.messages.isEmpty());
}

void TestIPWin::discoveryShowsNewPairsOnTheNextOpening()
{
    Window w;
    w.fixture.addRecords({ { "192.168.1.5", "10.0.0.1" } });
    w.resolver.setName(QStringLiteral("10.0.0.1"), "gw.lan");
    // The delay leaves the checks right after the click a run that is still looking names up.
    w.resolver.setDelay(std::chrono::milliseconds(20));
    w.win->openOver(&w.main);
    QSignalSpy finished(&w.win->discovery(), &NameDiscovery::finished);

    w.click("Command4");
    QCOMPARE(w.grid()->model(), nullptr);
    QVERIFY(!w.child<QPushButton>("Command4")->isEnabled());
    QVERIFY(finished.wait(10000));
    QVERIFY(w.child<QPushButton>("Command4")->isEnabled());
    // The source pass comes last and its one candidate has no name, hence NDE!. The figures are
    // the candidate's position counted from 0 and the last position, both 0 in a list of one.
    QCOMPARE(w.main.windowTitle(), QStringLiteral("NDE! 0 из 0"));
    QCOMPARE(w.grid()->model(), nullptr);

    // The click emptied the grid and the end of the run does not fill it; another opening does.
    // The named destination shows its name, and the source, for which no name was found, stands
    // for itself.
    w.win->openOver(&w.main);
    QCOMPARE(w.shown(1), (QStringList { "10.0.0.1", "192.168.1.5" }));
    QCOMPARE(w.shown(2), (QStringList { "gw.lan", "192.168.1.5" }));
    w.click("Command5");
}

void TestIPWin::replacesAddressesFromItsButton()
{
    Window w;
    // The destination begins with the address being replaced but must stay as it is: a field is
    // rewritten only when the whole of it equals the address.
    w.fixture.addRecords({ { "10.0.0.5", "10.0.0.50" } });
    w.fixture.addPairs({ { "10.0.0.5", "pc5" } });
    w.win->openOver(&w.main);
    QSignalSpy finished(&w.win->replacement(), &AddressReplacement::finished);
    w.click("Command6");
    QCOMPARE(w.grid()->model(), nullptr);
    QVERIFY(finished.wait(10000));
    QVERIFY(w.child<QPushButton>("Command6")->isEnabled());
    QCOMPARE(test::pairTexts(w.fixture.records()), QStringList { "pc5=10.0.0.50" });
    QVERIFY(w.platform.messages.isEmpty());
    w.click("Command5");
}

void TestIPWin::reportsAFailedReplacement()
{
    Window w;
    w.fixture.addRecords({ { "10.0.0.5", "x" } });
    w.fixture.addPairs({ { "10.0.0.5", "pc5" } });
    // The trigger is stored in the database file, so it also meets the run's own connection and
    // makes its update of the record fail with a known text.
    w.fixture.database().runScript("CREATE TRIGGER fail BEFORE UPDATE ON Statistic "
                                   "BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
    w.win->openOver(&w.main);
    QSignalSpy failed(&w.win->replacement(), &AddressReplacement::failed);
    w.click("Command6");
    QVERIFY(failed.wait(10000));
    QCOMPARE(w.platform.messages.size(), 1);
    QVERIFY(w.platform.messages.first().contains(QStringLiteral("disk full")));
    QVERIFY(w.child<QPushButton>("Command6")->isEnabled());
    w.click("Command5");
}

void TestIPWin::searchesUnnamedPairsByMask()
{
    QFETCH(test::NamingFixture::Engine, engine);
    Window w(engine);
    if (!w.fixture.isOpen())
        QSKIP("VIREL_TEST_POSTGRES names no test server");
    w.fixture.addPairs({ { "192.168.1.5", "192.168.1.5" }, { "192.168.1.6", "192.168.1.6" },
        { "192.168.1.7", "pc7" }, { "192.168.10.8", "192.168.10.8" }, { "10.0.0.1", "10.0.0.1" } });
    w.resolver.setName(QStringLiteral("192.168.1.6"), "pc6.lan");
    w.resolver.setName(QStringLiteral("192.168.1.7"), "other.lan");
    w.win->openOver(&w.main);

    auto* frame = w.child<QGroupBox>("Frame2");
    QVERIFY(frame->isVisible());
    QCOMPARE(frame->title(), QStringLiteral("Повторный поиск"));
    auto* mask = w.child<QLineEdit>("MaskTX");
    QCOMPARE(mask->text(), QStringLiteral("192.168.1.%"));
    QCOMPARE(mask->alignment(), Qt::AlignCenter);

    QSignalSpy finished(&w.win->repeatSearch(), &RepeatSearch::finished);
    w.click("Command14");
    // The narrowed grid and the message are both checked as soon as the click returns, before the
    // wait for the lookups to end.
    QCOMPARE(w.shown(1), (QStringList { "192.168.1.5", "192.168.1.6" }));
    QCOMPARE(w.platform.messages,
        QStringList { QStringLiteral("Найдено 2 не проименованных записей. Сейчас будет "
                                     "произведен поиск имен для найденных IP адресов") });
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.first().first().toInt(), 1);
    QCOMPARE(w.main.windowTitle(), QStringLiteral("Выполнено 2 из 2"));
    QCOMPARE(w.resolver.asked().size(), 2);
    QCOMPARE(test::pairTexts(w.fixture.pairs()),
        (QStringList { "192.168.1.5=192.168.1.5", "192.168.1.6=pc6.lan", "192.168.1.7=pc7",
            "192.168.10.8=192.168.10.8", "10.0.0.1=10.0.0.1" }));
    w.click("Command5");
}

void TestIPWin::saysWhatASearchCouldNotStore_data()
{
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<QByteArray>("trigger");
    QTest::addColumn<QString>("heading");

    // Each row blocks the statement its search writes with: the discovery inserts new pairs, the
    // mask search updates the pairs it found.
    QTest::newRow("discovery") << QByteArray("Command4")
                               << QByteArray("CREATE TRIGGER fail BEFORE INSERT ON IPandDomain "
                                             "BEGIN SELECT RAISE(ABORT, 'disk full'); END;")
                               << QStringLiteral("Поиск имен для IP завершен с ошибкой");
    QTest::newRow("mask search") << QByteArray("Command14")
                                 << QByteArray("CREATE TRIGGER fail BEFORE UPDATE ON IPandDomain "
                                               "BEGIN SELECT RAISE(ABORT, 'disk full'); END;")
                                 << QStringLiteral("Повторный поиск завершен с ошибкой");
}

// The search goes through every address, then a message says what was lost and why.
void TestIPWin::saysWhatASearchCouldNotStore()
{
    QFETCH(QByteArray, button);
    QFETCH(QByteArray, trigger);
    QFETCH(QString, heading);

    Window w;
    w.fixture.addRecords({ { "192.168.1.5", "x" } });
    w.fixture.addPairs({ { "192.168.1.9", "192.168.1.9" } });
    w.resolver.setName(QStringLiteral("192.168.1.5"), "pc5.lan");
    w.resolver.setName(QStringLiteral("192.168.1.9"), "pc9.lan");
    w.fixture.database().runScript(trigger.toStdString());
    w.win->openOver(&w.main);
    w.platform.messages.clear();
    w.click(button.constData());
    // The button is enabled again when its run is over, which serves as one sign of the end for
    // both kinds of run.
    QTRY_VERIFY_WITH_TIMEOUT(w.child<QPushButton>(button.constData())->isEnabled(), 10000);
    QVERIFY(!w.platform.messages.isEmpty());
    // The last message is the one to look at, since the mask search first tells how many addresses
    // it found.
    const QString told = w.platform.messages.last();
    QVERIFY2(
        told.startsWith(heading) && told.contains(QStringLiteral("disk full")), qPrintable(told));
    QCOMPARE(test::pairTexts(w.fixture.pairs()), QStringList { "192.168.1.9=192.168.1.9" });
    w.click("Command5");
}

void TestIPWin::runs()
{
    QTest::addColumn<QByteArray>("button");
    QTest::newRow("discovery") << QByteArray("Command4");
    QTest::newRow("replacement") << QByteArray("Command6");
}

// Another writer holds base.mdb, so the run waits for it: the window meanwhile keeps
// turning its event loop with the run's button disabled, and the run lands once the
// database is free.
void TestIPWin::answersWhileARunWaitsForTheDatabase()
{
    QFETCH(QByteArray, button);
    Window w;
    addNamingWork(w.fixture, w.resolver);
    w.win->openOver(&w.main);
    QSignalSpy changed(w.win, &IPWin::runsChanged);
    // BEGIN IMMEDIATE takes SQLite's write lock at once, before anything is written, so the run's
    // own connection cannot write until this transaction ends.
    w.fixture.database().runScript("BEGIN IMMEDIATE");
    w.click(button.constData());
    QVERIFY(w.win->runGoingOn());
    QVERIFY(!w.child<QPushButton>(button.constData())->isEnabled());
    // One signal stands for the start. The refused second start must add none, so the end of the
    // run brings the count to 2.
    QCOMPARE(changed.size(), 1);
    QVERIFY2(button == "Command4" ? !w.win->discovery().start() : !w.win->replacement().start(),
        "a second start while one runs");

    bool turnedWhileRunning = false;
    // The timer fires only if the event loop turns, and it alone frees the database. A window
    // blocked by its waiting run would not get here and the wait below would time out. The flag is
    // read before the COMMIT, while the run must still be waiting.
    QTimer::singleShot(50, [&] {
        turnedWhileRunning = w.win->runGoingOn();
        w.fixture.database().runScript("COMMIT");
    });
    QTRY_VERIFY_WITH_TIMEOUT(!w.win->runGoingOn(), 10000);
    QVERIFY(turnedWhileRunning);
    QCOMPARE(changed.size(), 2);
    QVERIFY(w.child<QPushButton>(button.constData())->isEnabled());
    QCOMPARE(w.platform.messages, QStringList());
    QCOMPARE(test::pairTexts(w.fixture.pairs()) + test::pairTexts(w.fixture.records()),
        uninterruptedRun(button));
    w.click("Command5");
}

// The window closes and the main connection lets go of base.mdb, as before an archive
// run, while a run waits: the run keeps its own connection and stores every pair.
void TestIPWin::runOutlivesTheWindowAndItsConnection()
{
    QFETCH(QByteArray, button);
    Window w;
    addNamingWork(w.fixture, w.resolver);
    w.win->openOver(&w.main);
    // This transaction is there for its lock alone. It writes nothing, so rolling it back costs no
    // data.
    w.fixture.database().runScript("BEGIN IMMEDIATE");
    w.click(button.constData());
    w.click("Command5");
    QVERIFY(!w.win->isVisible());
    QVERIFY2(w.win->runGoingOn(), "a closed window still tells of its run");
    // Closing rolls the open transaction back and frees the database.
    w.fixture.database().close();
    QTRY_VERIFY_WITH_TIMEOUT(!w.win->runGoingOn(), 10000);
    QCOMPARE(w.platform.messages, QStringList());
    // The fixture's connection was closed above, so it needs an open one on the same file before
    // the tables can be compared.
    w.fixture.database() = Database::open(w.fixture.file());
    QCOMPARE(test::pairTexts(w.fixture.pairs()) + test::pairTexts(w.fixture.records()),
        uninterruptedRun(button));
}

// An import from the window holds base.mdb for its whole length, often longer than
// the few seconds a connection normally waits for a lock: the replacement waits it out
// instead of failing. The wait of every connection is cut short here, so waiting well
// past it shows the same in a moment.
void TestIPWin::waitsOutAWriterLongerThanABusyTimeout()
{
    // Declared ahead of the window, so it is in force before the fixture opens its connection and
    // until the window is gone.
    const test::ShortBusyWait shortWait;
    Window w;
    addNamingWork(w.fixture, w.resolver);
    w.win->openOver(&w.main);
    w.fixture.database().runScript("BEGIN IMMEDIATE");
    w.click("Command6");
    // qWait turns the event loop, so a run that gave up on the lock would be noticed here and the
    // next check would find it no longer going on.
    QTest::qWait(int(5 * test::ShortBusyWait::kAllowance.count()));
    QVERIFY(w.win->runGoingOn());
    w.fixture.database().runScript("COMMIT");
    QTRY_VERIFY_WITH_TIMEOUT(!w.win->runGoingOn(), 10000);
    QCOMPARE(w.platform.messages, QStringList());
    QCOMPARE(test::pairTexts(w.fixture.pairs()) + test::pairTexts(w.fixture.records()),
        uninterruptedRun("Command6"));
    w.click("Command5");
}

void TestIPWin::destroyedMidRunLeavesWholeGroups_data()
{
    // The number of progress titles to wait for before the window is deleted. Both -1 and 0 are
    // met at once, as the count starts at 0; -1 also has the test take the write lock first.
    QTest::addColumn<int>("titlesBefore");
    // The run waits for the lock: asked to stop, it gives up at once, writing nothing.
    QTest::newRow("while another writer holds the database") << -1;
    QTest::newRow("at once after the press") << 0;
    QTest::newRow("at the first title") << 1;
    QTest::newRow("at the third title") << 3;
}

// The application closes mid-replacement: the window goes, and with it the run, which
// stops between two pairs and drops the group of ten it was writing. Every group is
// written whole or not at all, in the order of the names.
void TestIPWin::destroyedMidRunLeavesWholeGroups()
{
    QFETCH(int, titlesBefore);
    constexpr int kPairs = 60;
    constexpr int kGroup = 10;
    Window w;
    QList<test::AddressPair> pairs;
    // The names are padded to three digits, n000 to n059, so that their text order is the order of
    // the pairs; unpadded, n10 would come before n2.
    for (int i = 0; i < kPairs; ++i)
        pairs.append({ QStringLiteral("10.0.%1.1").arg(i),
            QStringLiteral("n%1").arg(i, 3, 10, QLatin1Char('0')) });
    w.fixture.addPairs(pairs);
    // A thousand records per address, in source and destination alike.
    w.fixture.database().runScript(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 59999) "
        "INSERT INTO Statistic (date, conn, connsrcip, conndestip) "
        "SELECT '2006-06-26 10:00:00', 'open', '10.0.' || (i % 60) || '.1', "
        "'10.0.' || (i % 60) || '.1' FROM n");
    // Set before the press so that the run works in groups of ten, six of them for the 60 pairs.
    w.win->replacement().setGroupBound(GroupBound::ofPairs(kGroup));
    w.win->openOver(&w.main);
    int titles = 0;
    connect(&w.win->replacement(), &AddressReplacement::progress, [&] { ++titles; });
    if (titlesBefore < 0)
        w.fixture.database().runScript("BEGIN IMMEDIATE");
    w.click("Command6");
    // A quick run may end before the awaited title is counted. Then all 60 pairs are rewritten and
    // the checks below hold just the same.
    QTRY_VERIFY_WITH_TIMEOUT(titles >= titlesBefore || !w.win->runGoingOn(), 10000);
    // The lock, where one is held, is released only after the panel is gone, so a run that was
    // waiting for it gets no chance to write.
    delete w.win;
    if (titlesBefore < 0)
        w.fixture.database().runScript("COMMIT");

    // Both fields of a record held the same address. A record rewritten in one field only would
    // show up as a row with two different values, and an address rewritten in part as a count
    // below 1000.
    const ResultSet rows = ResultSet::query(w.fixture.database(),
        "select connsrcip, conndestip, count(*) from Statistic group by 1, 2 order by 1");
    QStringList rewritten;
    QStringList kept;
    for (const QVariantList& row : rows.rows()) {
        const QString source = row[0].toString();
        QCOMPARE(row[1].toString(), source);
        QCOMPARE(row[2].toInt(), 1000);
        (source.startsWith(u'n') ? rewritten : kept) << source;
    }
    QCOMPARE(rewritten.size() + kept.size(), kPairs);
    // With two groups written there are 20 names and 40 addresses; 23 names would mean a group
    // broken in the middle.
    QVERIFY2(rewritten.size() % kGroup == 0, qPrintable(rewritten.join(u' ')));
    if (titlesBefore < 0)
        QCOMPARE(rewritten, QStringList());
    // The query sorts by source, so the names found must be the first ones in the list of pairs:
    // after two groups, n000 to n019 without a gap.
    for (qsizetype i = 0; i < rewritten.size(); ++i)
        QCOMPARE(rewritten[i], pairs[i].second);
    // SQLite's own check of the file answers with a single row, ok, when it finds nothing wrong.
    QCOMPARE(
        ResultSet::query(w.fixture.database(), "PRAGMA integrity_check").rows().first().first(),
        QVariant(QStringLiteral("ok")));
}

// The widgets need the application object this macro creates. The moc output is included below
// because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(TestIPWin)
#include "tst_ipwin.moc"
