#include "naming/IPWin.h"
#include "reports/OtchetFrm.h"
#include "store/Database.h"

#include "LogLines.h"
#include "MainWindowFixture.h"
#include "WindowTest.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace virel;

class TestCommandWindows : public test::WindowTest {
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

    // The sort editor keeps the filter panel disabled until "Принять", whichever panel
    // over the window is closed meanwhile.
    void sortEditorHoldsTheFilterPanelThroughOtherPanels_data()
    {
        QTest::addColumn<QByteArray>("opener");
        QTest::addColumn<QByteArray>("panel");
        QTest::addColumn<QByteArray>("closer");
        QTest::newRow("Имена IP") << QByteArray("Command3") << QByteArray("IPWin")
                                  << QByteArray("Command5");
        QTest::newRow("archive panel")
            << QByteArray("Command15") << QByteArray("CompressWin") << QByteArray("Command18");
    }
    void sortEditorHoldsTheFilterPanelThroughOtherPanels()
    {
        QFETCH(QByteArray, opener);
        QFETCH(QByteArray, panel);
        QFETCH(QByteArray, closer);
        test::MainWindowFixture w({ test::connectionLine("10.0.0.1") }, {});
        QVERIFY(w.start());
        auto* filters = w.child<QWidget>("Picture2");
        auto* set = w.child<QPushButton>("Command7");
        QTest::mouseClick(set, Qt::LeftButton);
        QVERIFY(w.child<QWidget>("SortWin")->isVisible());
        QVERIFY(!filters->isEnabled());

        w.click(opener.constData());
        auto* over = w.child<QWidget>(panel.constData());
        QVERIFY(over && over->isVisible());
        QTest::mouseClick(
            over->findChild<QPushButton*>(QString::fromLatin1(closer)), Qt::LeftButton);
        QVERIFY(!over->isVisible());
        QVERIFY(!filters->isEnabled());
        QVERIFY(!set->isEnabled());

        w.click("Command9");
        QVERIFY(!w.child<QWidget>("SortWin")->isVisible());
        QVERIFY(filters->isEnabled());
        QVERIFY(set->isEnabled());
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

    // "Архивация базы" replaces base.mdb under the window: the grid is refilled from the
    // new database, which holds one summary record per day and address pair.
    void archivingRefillsTheGrid()
    {
        QByteArrayList lines { test::connectionLine("10.0.0.9") };
        for (int i = 0; i < 5; ++i)
            lines << test::connectionLine("10.0.0.1", "64.233.161.99", 1024);
        test::MainWindowFixture w(lines, lines.first());
        QVERIFY(w.start());
        w.click("Command1");
        auto* grid = w.child<QAbstractItemView>("DG");
        QCOMPARE(grid->model()->rowCount(), 5);

        w.click("Command15");
        auto* panel = w.child<QWidget>("CompressWin");
        QVERIFY(panel && panel->isVisible());
        QVERIFY(!w.child<QWidget>("Picture2")->isEnabled());
        w.child<QLineEdit>("DateArcFrom")->setText(QStringLiteral("26.06.2006"));
        w.child<QLineEdit>("DateArcTo")->setText(QStringLiteral("27.06.2006"));
        QTest::mouseClick(
            panel->findChild<QPushButton*>(QStringLiteral("Command17")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(
            w.platform.messages.contains(QStringLiteral("Архивация базы выполнена!")), 20000);
        QTRY_COMPARE(grid->model()->rowCount(), 1);
        QVERIFY(w.child<QWidget>("LeftTab")->isEnabled());
        QCOMPARE(w.records(), 1);
    }

    // The report window reads base.mdb on its own connection: no archiving meanwhile.
    void archivingRefusedWhileTheReportWindowIsOpen()
    {
        test::MainWindowFixture w({ test::connectionLine("10.0.0.1") }, {});
        QVERIFY(w.start());
        w.click("Command8");
        w.click("Command15");
        const QByteArray before = w.folder.read(QStringLiteral("base.mdb"));
        auto* panel = w.child<QWidget>("CompressWin");
        QTest::mouseClick(
            panel->findChild<QPushButton*>(QStringLiteral("Command17")), Qt::LeftButton);
        QVERIFY(!w.platform.messages.isEmpty());
        QVERIFY2(w.platform.messages.last().contains(QStringLiteral("окно отчетов")),
            qPrintable(w.platform.messages.last()));
        QVERIFY(w.folder.read(QStringLiteral("base.mdb")) == before);
        QVERIFY(w.view->reportWindow()->close());
    }

    // A naming run that goes on after "Закрыть" writes base.mdb on a connection of its
    // own: the archive waits for it instead of pulling the file away under it.
    void archivingRefusedWhileANamingRunGoesOn()
    {
        test::MainWindowFixture w({ test::connectionLine("10.0.0.1") }, {});
        QVERIFY(w.start());
        // Another writer holds the database, so the replacement waits at its first group.
        Database writer = Database::open(w.folder.file(QStringLiteral("base.mdb")));
        writer.execute("insert into IPandDomain (RealIP, DomainName) values ('10.0.0.1', 'gw')");
        writer.runScript("BEGIN IMMEDIATE");
        w.click("Command3");
        auto* names = w.child<IPWin>("IPWin");
        QTest::mouseClick(
            names->findChild<QPushButton*>(QStringLiteral("Command6")), Qt::LeftButton);
        QTest::mouseClick(
            names->findChild<QPushButton*>(QStringLiteral("Command5")), Qt::LeftButton);
        QVERIFY(names->runGoingOn());

        w.click("Command15");
        auto* panel = w.child<QWidget>("CompressWin");
        QTest::mouseClick(
            panel->findChild<QPushButton*>(QStringLiteral("Command17")), Qt::LeftButton);
        QVERIFY(!w.platform.messages.isEmpty());
        QVERIFY2(w.platform.messages.last().contains(QStringLiteral("замены адресов")),
            qPrintable(w.platform.messages.last()));
        writer.close();
        QTRY_VERIFY_WITH_TIMEOUT(!names->runGoingOn(), 10000);
    }
};

QTEST_MAIN(TestCommandWindows)
#include "tst_commandwindows.moc"
