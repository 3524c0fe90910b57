/*
 * Checks the calculations behind the main window without opening one: where its parts go on a
 * resize, how the side panels slide, and how tips are read and cross their box. Time is driven by
 * hand: the tests call the tick methods themselves, so positions and timer flags can be compared
 * after an exact number of steps. Layout takes the window size and the old places and returns new
 * ones, so repeated passes build on each other. The slider tests depend on the order of calls,
 * because a hover starts nothing while the panels are sliding away.
 */
#include "core/Clock.h"
#include "core/RandomSource.h"
#include "shell/PanelSlider.h"
#include "shell/TipList.h"
#include "shell/TipTicker.h"
#include "shell/WindowLayout.h"

#include "FixedClock.h"
#include "ScriptedRandom.h"
#include "TestFolder.h"

#include <QtTest>

using namespace virel;

namespace {

// The window as it is designed, before its first resize.
MainWindowPlaces designedPlaces()
{
    // The order is grid, filter panel, button panel, status box, tip box. These are starting
    // values for the layout, and the expected results depend on them: the grid's left of 8 enters
    // the first pass.
    return { QRectF(8, 10, 800, 553), QRectF(8, 0, 792, 89), QRectF(0, 168, 105, 217),
        QRectF(0, 536, 193, 33), QRectF(296, 536, 393, 33) };
}

// Ticks until the panel stops moving or `limit` ticks have passed; returns the count.
template <typename Tick, typename Running>
int ticksUntilStopped(Tick tick, Running running, int limit = 1000)
{
    // The limit turns a panel that never stops into a failed check instead of a hang. A full slide
    // of the button panel takes 49 ticks, far below 1000.
    int ticks = 0;
    while (running() && ticks < limit) {
        tick();
        ++ticks;
    }
    return ticks;
}

} // namespace

class TestWindowLayout : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The expected numbers can be worked out by hand. Panels and tip box are centred: (1024 - 792)
    // / 2 = 116 and (768 - 217) / 2 = 275.5. The grid's width is 1024 - 20 - 8 = 996, its left
    // (1024 - 996) / 2 = 14, its height 768 - 50 = 718. The boxes end at the grid's bottom: 10 +
    // 718 - 33 = 695. A second pass starts from left 14 and gives width 990 and left 17. For 20 x
    // 30 the width would be -8, so 800 stays and the left becomes (20 - 800) / 2 = -390.
    void layout_data()
    {
        QTest::addColumn<QSizeF>("window");
        QTest::addColumn<int>("resizes");
        QTest::addColumn<MainWindowPlaces>("expected");
        // How much of the grid's bottom the two boxes hide: the grid keeps its rows above.
        QTest::addColumn<double>("covered");

        // 1024 x 768: the filter panel at 116, the grid 996 x 718 at 14, the button panel
        // at 275.5, both boxes at 695 and the tip box at 315.5.
        QTest::newRow("1024 x 768") << QSizeF(1024, 768) << 1
                                    << MainWindowPlaces { QRectF(14, 10, 996, 718),
                                           QRectF(116, 0, 792, 89), QRectF(0, 275.5, 105, 217),
                                           QRectF(0, 695, 193, 33), QRectF(315.5, 695, 393, 33) }
                                    << 33.0;
        // The width is taken from the new left: the grid creeps towards 20 and W - 40.
        QTest::newRow("1024 x 768 twice")
            << QSizeF(1024, 768) << 2
            << MainWindowPlaces { QRectF(17, 10, 990, 718), QRectF(116, 0, 792, 89),
                   QRectF(0, 275.5, 105, 217), QRectF(0, 695, 193, 33),
                   QRectF(315.5, 695, 393, 33) }
            << 33.0;
        // A minimised window: the negative sizes are skipped, every other step still runs.
        QTest::newRow("minimised") << QSizeF(20, 30) << 1
                                   << MainWindowPlaces { QRectF(-390, 10, 800, 553),
                                          QRectF(-386, 0, 792, 89), QRectF(0, -93.5, 105, 217),
                                          QRectF(0, 530, 193, 33), QRectF(-186.5, 530, 393, 33) }
                                   << 33.0;
    }

    void layout()
    {
        QFETCH(QSizeF, window);
        QFETCH(int, resizes);
        QFETCH(MainWindowPlaces, expected);
        QFETCH(double, covered);
        MainWindowPlaces places = designedPlaces();
        // Each pass gets the places of the pass before, as successive resizes of a window would.
        for (int i = 0; i < resizes; ++i)
            places = layOutMainWindow(window, places);
        QCOMPARE(places.grid, expected.grid);
        QCOMPARE(places.filterPanel, expected.filterPanel);
        QCOMPARE(places.buttonPanel, expected.buttonPanel);
        QCOMPARE(places.statusBox, expected.statusBox);
        QCOMPARE(places.tipBox, expected.tipBox);
        QCOMPARE(gridBottomCovered(places), covered);
    }

    void statusBoxJumpsBothWays()
    {
        // The box moves to the opposite edge: from 0 to 1024 - 193 = 831, and from there back to
        // 0.
        QCOMPARE(statusBoxLeftAfterTouch(0, 1024, 193), 831.0);
        QCOMPARE(statusBoxLeftAfterTouch(831, 1024, 193), 0.0);
    }

    // Right after start both panels stand shown and slide away tick by tick.
    void panelsSlideAwayAtStart()
    {
        // 105 is the button panel's width. It stops at -95, which leaves a strip of 10 pixels in
        // view to hover over.
        PanelSlider slider(105);
        QVERIFY(slider.hideTimerRunning());
        QVERIFY(slider.waitTimerRunning());
        for (int i = 0; i < 40; ++i)
            slider.hideTick();
        QCOMPARE(slider.filterTop(), -80);
        for (int i = 40; i < 48; ++i)
            slider.hideTick();
        // Steps of two overshoot the odd stop: 48 ticks reach -96, and only the 49th sets -95 and
        // ends the timer. The filter panel reached -80 after 40 ticks and must hold still
        // meanwhile.
        QCOMPARE(slider.buttonLeft(), -96);
        QVERIFY(slider.hideTimerRunning());
        slider.hideTick();
        QCOMPARE(slider.buttonLeft(), -95);
        QCOMPARE(slider.filterTop(), -80);
        QVERIFY(!slider.hideTimerRunning());
    }

    void hoveringShowsOnlyThatPanel()
    {
        PanelSlider slider(105);
        // The panels must be fully hidden first, since a hover during the slide is ignored.
        ticksUntilStopped([&] { slider.hideTick(); }, [&] { return slider.hideTimerRunning(); });
        slider.hoverButtonPanel();
        QVERIFY(slider.showTimerRunning());
        QVERIFY(!slider.waitTimerRunning());
        for (int i = 0; i < 48; ++i)
            slider.showTick();
        // The way back mirrors the hiding: -95 + 48 * 2 = 1, one pixel too far, and the 49th tick
        // sets 0 and stops the timer.
        QCOMPARE(slider.buttonLeft(), 1);
        slider.showTick();
        QCOMPARE(slider.buttonLeft(), 0);
        QVERIFY(!slider.showTimerRunning());
        QCOMPARE(slider.filterTop(), -80);
    }

    void hoveringWhileSlidingAwayDoesNothing()
    {
        PanelSlider slider(105);
        // A single tick is enough to be in the middle of hiding. The same hover that is ignored
        // here works once the hide timer has stopped.
        slider.hideTick();
        slider.hoverFilterPanel();
        QVERIFY(!slider.showTimerRunning());
        QVERIFY(!slider.filterSlidingIn());
        ticksUntilStopped([&] { slider.hideTick(); }, [&] { return slider.hideTimerRunning(); });
        slider.hoverFilterPanel();
        QVERIFY(slider.showTimerRunning());
    }

    void gridMovesArmTheHidingOnlyWhenNothingSlidesIn()
    {
        PanelSlider slider(105);
        ticksUntilStopped([&] { slider.hideTick(); }, [&] { return slider.hideTimerRunning(); });
        slider.hoverFilterPanel();
        // While a panel slides in, arming must not start the wait, or the panel could be sent away
        // before it has fully arrived.
        slider.armHiding();
        QVERIFY(!slider.waitTimerRunning());
        ticksUntilStopped([&] { slider.showTick(); }, [&] { return slider.showTimerRunning(); });
        QCOMPARE(slider.filterTop(), 0);
        slider.armHiding();
        QVERIFY(slider.waitTimerRunning());
        // Back onto the panel within the two seconds: it stays in view.
        slider.hoverFilterPanel();
        QVERIFY(!slider.waitTimerRunning());
        QVERIFY(!slider.hideTimerRunning());
        QCOMPARE(slider.filterTop(), 0);
        // Two seconds after a move over the grid both slide away.
        slider.armHiding();
        // Stands for the end of the two-second wait; no real time passes in the test.
        slider.waitTick();
        QVERIFY(slider.hideTimerRunning());
    }

    void tipTicker_data()
    {
        // Qt defines slots as a macro unless its keywords are switched off, so this variable name
        // needs QT_NO_KEYWORDS and the class has to use Q_SLOTS.
        QTest::addColumn<QStringList>("tips");
        QTest::addColumn<QList<quint32>>("slots");
        QTest::addColumn<QStringList>("shown");

        QTest::newRow("one tip again and again")
            << QStringList { "one" } << QList<quint32> { 0, 0, 0 }
            << QStringList { "one", "one", "one" };
        // The scripted numbers are indexes into the tips: 1, 1, 0 picks bb, bb, a. A repeat is
        // allowed and must still start a fresh crossing.
        QTest::newRow("two tips, the same twice in a row") << QStringList { "a",
            "bb" } << QList<quint32> { 1, 1, 0 } << QStringList { "bb", "bb", "a" };
        QTest::newRow("no tips: empty tips cross the box")
            << QStringList() << QList<quint32>() << QStringList { "", "", "" };
    }

    // A new tip starts exactly when the scroller's left edge passes minus its width.
    void tipTicker()
    {
        QFETCH(QStringList, tips);
        QFETCH(QList<quint32>, slots);
        QFETCH(QStringList, shown);
        test::ScriptedRandom random;
        random.slots = slots;
        const test::FixedClock clock(QDateTime(QDate(2006, 6, 26), QTime(12, 0)));
        // Ten pixels a character, a tip wider than the box included.
        TipTicker ticker(
            tips, 393, [](const QString& text) { return 10 * int(text.size()); }, random, clock);
        ticker.newTip();
        QStringList seen { ticker.text() };
        while (seen.size() < shown.size()) {
            // Read before ticking, because the tick that ends the crossing already puts the next
            // tip and its width in place.
            const int width = ticker.width();
            const QString text = ticker.text();
            int ticks = 0;
            while (ticker.left() >= -width || ticks == 0) {
                ticker.tick();
                ++ticks;
                // Back at 393 the next tip has started. Without the break the loop would carry on
                // into its crossing and count too many ticks.
                if (ticker.left() == 393)
                    break;
            }
            // From 393 to below -width in steps of 2.
            QCOMPARE(ticks, (393 + width) / 2 + 1);
            QCOMPARE(ticker.left(), 393);
            seen << ticker.text();
        }
        QCOMPARE(seen, shown);
        // One seeding for each tip shown, the empty ones included, although they have no number
        // scripted.
        QCOMPARE(random.seeds.size(), shown.size());
    }

    // A line break ends a line rather than starting a new one, so the final break adds no empty
    // tip, while an empty line in the middle does count.
    void tipsAreLinesOfTheFile_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("tips");
        QTest::newRow("empty file") << QByteArray() << QStringList();
        QTest::newRow("one line, no end") << QByteArray("one") << QStringList { "one" };
        QTest::newRow("empty line counts")
            << QByteArray("a\r\n\r\nb\r\n") << QStringList { "a", "", "b" };
        QTest::newRow("lone CR") << QByteArray("a\rb") << QStringList { "a", "b" };
        // These bytes are not valid UTF-8, so the row fails if the file is decoded as such.
        QTest::newRow("windows-1251")
            << QByteArray("\xd1\xee\xe2\xe5\xf2") << QStringList { "Совет" };
        // Of 150 lines, those numbered 0 to 100 are kept; the rest are dropped without an error.
        QByteArray many;
        for (int i = 0; i < 150; ++i)
            many += QByteArray::number(i) + "\r\n";
        QStringList first101;
        for (int i = 0; i < 101; ++i)
            first101 << QString::number(i);
        QTest::newRow("only 101 tips") << many << first101;
    }

    void tipsAreLinesOfTheFile()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, tips);
        test::TestFolder folder;
        folder.write(QStringLiteral("tip.txt"), file);
        QCOMPARE(loadTips(folder.file(QStringLiteral("tip.txt"))), tips);
        // A missing file gives the same empty list as an empty one, the case that the ticker's "no
        // tips" row covers.
        QCOMPARE(loadTips(folder.file(QStringLiteral("missing.txt"))), QStringList());
    }
};

// Runs on a QCoreApplication alone. That suffices because text width comes from a function handed
// to the ticker, not from a font; a test that creates a widget here would need QTEST_MAIN.
QTEST_GUILESS_MAIN(TestWindowLayout)
#include "tst_windowlayout.moc"
