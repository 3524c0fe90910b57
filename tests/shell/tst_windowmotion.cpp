#include "shell/PanelMotion.h"
#include "shell/TipBox.h"

#include "CaptionFit.h"
#include "LogLines.h"
#include "MainWindowFixture.h"
#include "WindowTest.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QtTest>

using namespace virel;

namespace {

// A move of the mouse to `at` inside `widget`, delivered as the window system does.
void moveMouse(QWidget* widget, QPoint at)
{
    QWidget* target = widget->childAt(at) ? widget->childAt(at) : widget;
    const QPoint local = target->mapFrom(widget, at);
    QMouseEvent move(QEvent::MouseMove, local, target->mapToGlobal(local), Qt::NoButton,
        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
}

struct MotionFixture : test::MainWindowFixture {
    MotionFixture()
        : MainWindowFixture({ test::connectionLine("10.0.0.1") }, {})
    {
    }
    PanelMotion* motion() const { return view->findChild<PanelMotion*>(); }
    QWidget* filters() const { return child<QWidget>("Picture2"); }
    QWidget* buttons() const { return child<QWidget>("LeftTab"); }
    void hideBoth() const
    {
        while (motion()->slider().hideTimerRunning())
            motion()->hideTick();
    }
};

} // namespace

class TestWindowMotion : public test::WindowTest {
    Q_OBJECT

private Q_SLOTS:
    void panelsSlideAwayAndBackOnHover()
    {
        MotionFixture w;
        QVERIFY(w.start());
        w.hideBoth();
        QCOMPARE(w.filters()->y(), -80);
        QCOMPARE(w.buttons()->x(), 10 - w.buttons()->width());

        // Over a label of the panel: not the panel's own surface.
        const QLabel* label = w.filters()->findChild<QLabel*>();
        moveMouse(w.filters(), label->geometry().center());
        QVERIFY(!w.motion()->slider().showTimerRunning());

        // The strip left in view at the panel's bottom, away from its controls.
        moveMouse(w.filters(), { 770, 86 });
        QVERIFY(w.motion()->slider().showTimerRunning());
        while (w.motion()->slider().showTimerRunning())
            w.motion()->showTick();
        QCOMPARE(w.filters()->y(), 0);
        QCOMPARE(w.buttons()->x(), 10 - w.buttons()->width());

        // Back over the grid: the two-second wait starts.
        QVERIFY(!w.motion()->slider().waitTimerRunning());
        moveMouse(w.child<QAbstractScrollArea>("DG")->viewport(), { 50, 50 });
        QVERIFY(w.motion()->slider().waitTimerRunning());
    }

    // The tip ticker carries its scroller across the tip box, two pixels a tick.
    void tipScrollsAcrossTheBox()
    {
        MotionFixture w;
        QVERIFY(w.start());
        auto* box = w.child<TipBox>("TipBox");
        auto* scroller = w.child<QWidget>("InTipBox");
        const int before = scroller->x();
        box->tick();
        QCOMPARE(scroller->x(), before - 2);
        QCOMPARE(scroller->width(), box->ticker()->width());
    }

    void statusBoxJumpsFromTheMouse()
    {
        MotionFixture w;
        QVERIFY(w.start());
        auto* box = w.child<QFrame>("StatusBox");
        QCOMPARE(box->x(), 0);
        const QPoint free(box->width() - 3, box->height() - 3);
        QVERIFY(!box->childAt(free));
        moveMouse(box, free);
        QCOMPARE(box->x(), w.view->frameGeometry().width() - box->width());
        moveMouse(box, free);
        QCOMPARE(box->x(), 0);
    }

    // Laid out in pixels for its small dialog font: every caption and box shows whole.
    void everyCaptionShowsWhole()
    {
        MotionFixture w;
        QVERIFY(w.start());
        const QStringList cut = test::cutCaptions(*w.view);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
    }

    // Every total stands clear of its caption, whatever the font.
    void totalsStandAfterTheirCaptions()
    {
        MotionFixture w;
        QVERIFY(w.start());
        auto* box = w.child<QFrame>("StatusBox");
        for (const char* name : { "InTrafic", "OutTrafic" }) {
            const QLabel* total = w.child<QLabel>(name);
            for (const QLabel* caption : box->findChildren<QLabel*>()) {
                if (caption == total || caption->y() != total->y())
                    continue;
                QVERIFY2(caption->geometry().right() < total->x(), name);
            }
        }
    }
};

QTEST_MAIN(TestWindowMotion)
#include "tst_windowmotion.moc"
