#include "widgets/OuterSize.h"

#include <QWidget>
#include <QtTest>

#include <memory>

using namespace virel;

namespace {

constexpr QSize kDesigned(500, 400);

} // namespace

// A window's designed size is its outer size, frame and title bar included.
class TestOuterSize : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { QVERIFY(QApplication::topLevelWidgets().isEmpty()); }

    // Fitted the first time the window stands framed in its normal state, whether shown
    // so or restored from maximised.
    void fitsTheFrameOnce_data()
    {
        QTest::addColumn<bool>("maximisedFirst");
        QTest::newRow("shown normal") << false;
        QTest::newRow("restored from maximised") << true;
    }
    void fitsTheFrameOnce()
    {
        QFETCH(bool, maximisedFirst);
        auto window = std::make_unique<QWidget>();
        new OuterSize(window.get(), kDesigned);
        if (maximisedFirst) {
            window->showMaximized();
            QVERIFY(QTest::qWaitForWindowExposed(window.get()));
            window->showNormal();
        } else {
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        }
        QTRY_COMPARE(window->frameGeometry().size(), kDesigned);
        QVERIFY(window->size() != kDesigned);
    }

    // Once fitted, a size the user gives the window stays through moves, hiding and
    // maximising.
    void keepsTheUsersSize()
    {
        auto window = std::make_unique<QWidget>();
        new OuterSize(window.get(), kDesigned);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTRY_COMPARE(window->frameGeometry().size(), kDesigned);

        const QSize users(640, 480);
        window->resize(users);
        window->move(window->pos() + QPoint(20, 10));
        window->hide();
        window->show();
        window->showMaximized();
        window->showNormal();
        QTRY_COMPARE(window->size(), users);
        QTest::qWait(50);
        QCOMPARE(window->size(), users);
    }
};

QTEST_MAIN(TestOuterSize)
#include "tst_outersize.moc"
