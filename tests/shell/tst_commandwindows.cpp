#include "reports/OtchetFrm.h"

#include "LogLines.h"
#include "MainWindowFixture.h"

#include <QApplication>
#include <QPushButton>
#include <QtTest>

using namespace virel;

class TestCommandWindows : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // "Имена IP" lays the pair list over the main window and rests the filter panel
    // while it is shown.
    void namesWindowRestsTheFilterPanel()
    {
        test::MainWindowFixture w({ test::connectionLine("10.0.0.1") }, {});
        QVERIFY(w.start());
        w.click("Command3");
        auto* names = w.child<QWidget>("IPWin");
        QVERIFY(names && names->isVisible());
        QVERIFY(!w.child<QWidget>("Picture2")->isEnabled());
        QTest::mouseClick(
            names->findChild<QPushButton*>(QStringLiteral("Command5")), Qt::LeftButton);
        QVERIFY(!names->isVisible());
        QVERIFY(w.child<QWidget>("Picture2")->isEnabled());
    }

    // "Отчеты" twice shows one report window; it stays open when the main window closes.
    void oneReportWindowThatOutlivesTheMainWindow()
    {
        test::MainWindowFixture w({ test::connectionLine("10.0.0.1") }, {});
        QVERIFY(w.start());
        w.click("Command8");
        OtchetFrm* first = w.view->reportWindow();
        QVERIFY(first && first->isVisible());
        w.click("Command8");
        QCOMPARE(w.view->reportWindow(), first);
        QVERIFY(w.view->close());
        QVERIFY(first->isVisible());
        QVERIFY(first->close());
        QTRY_VERIFY(!w.view->reportWindow());
    }
};

QTEST_MAIN(TestCommandWindows)
#include "tst_commandwindows.moc"
