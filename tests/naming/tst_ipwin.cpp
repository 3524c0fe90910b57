#include "naming/IPWin.h"

#include "CaptionFit.h"
#include "NamingFixture.h"
#include "ScriptedPlatform.h"
#include "ScriptedResolver.h"

#include <QAbstractItemModelTester>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTableView>
#include <QtTest>

using namespace virel;

namespace {

// The main window the panel opens over, with the panel as its child.
struct Window {
    test::NamingFixture fixture;
    test::ScriptedPlatform platform;
    test::ScriptedResolver resolver;
    QWidget main;
    IPWin* win;

    Window()
        : win(new IPWin(fixture.database(), platform, resolver, &main))
    {
        main.resize(814, 571);
        main.show();
    }

    template <typename T = QWidget> T* child(const char* name) const
    {
        auto* found = main.findChild<T*>(QString::fromLatin1(name));
        if (!found)
            throw std::runtime_error(std::string("no control ") + name);
        return found;
    }
    QTableView* grid() const { return child<QTableView>("DG2"); }
    void click(const char* name) const
    {
        QTest::mouseClick(child<QPushButton>(name), Qt::LeftButton);
    }

    // One column of what the grid shows.
    QStringList shown(int column) const
    {
        QStringList values;
        const QAbstractItemModel* model = grid()->model();
        for (int row = 0; model && row < model->rowCount(); ++row)
            values << model->index(row, column).data().toString();
        return values;
    }
};

} // namespace

class TestIPWin : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void controlsAtTheirPlaces_data();
    void controlsAtTheirPlaces();
    void everyCaptionShowsWhole();
    void decorationIsDrawn();
    void opensCentredWithPairsInAddressOrder();
    void listsAddressesWithCaseIgnoredInEveryScript();
    void opensAndClosesOnAnEmptyTable();
    void discoveryShowsNewPairsOnTheNextOpening();
    void replacesAddressesFromItsButton();
    void reportsAFailedReplacement();
    void searchesUnnamedPairsByMask();
    void saysWhatASearchCouldNotStore_data();
    void saysWhatASearchCouldNotStore();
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
    const QSize outer = w.main.frameGeometry().size();
    QCOMPARE(w.win->geometry(),
        QRect(outer.width() / 2 - 497 / 2, outer.height() / 2 - 305 / 2, 497, 305));
    QCOMPARE(w.win->palette().color(QPalette::Window), QColor(0xE0, 0xE0, 0xE0));

    {
        QAbstractItemModelTester tester(w.grid()->model());
        QCOMPARE(w.shown(1), (QStringList { "10.0.0.1", "192.168.1.10", "192.168.1.9" }));
        QCOMPARE(w.shown(2), (QStringList { "10.0.0.1", "pc10", "pc9" }));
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
    QCOMPARE(w.grid()->model(), nullptr);
}

// An address written as a name (from traffic named before) sorts with letter case
// ignored in Cyrillic as in Latin; spellings of one address in the order they came.
void TestIPWin::listsAddressesWithCaseIgnoredInEveryScript()
{
    Window w;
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
    w.resolver.setDelay(std::chrono::milliseconds(20));
    w.win->openOver(&w.main);
    QSignalSpy finished(&w.win->discovery(), &NameDiscovery::finished);

    w.click("Command4");
    QCOMPARE(w.grid()->model(), nullptr);
    QVERIFY(!w.child<QPushButton>("Command4")->isEnabled());
    QVERIFY(finished.wait(10000));
    QVERIFY(w.child<QPushButton>("Command4")->isEnabled());
    QCOMPARE(w.main.windowTitle(), QStringLiteral("NDE! 0 из 0"));
    QCOMPARE(w.grid()->model(), nullptr);

    w.win->openOver(&w.main);
    QCOMPARE(w.shown(1), (QStringList { "10.0.0.1", "192.168.1.5" }));
    QCOMPARE(w.shown(2), (QStringList { "gw.lan", "192.168.1.5" }));
    w.click("Command5");
}

void TestIPWin::replacesAddressesFromItsButton()
{
    Window w;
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
    Window w;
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
    QTRY_VERIFY_WITH_TIMEOUT(w.child<QPushButton>(button.constData())->isEnabled(), 10000);
    QVERIFY(!w.platform.messages.isEmpty());
    const QString told = w.platform.messages.last();
    QVERIFY2(
        told.startsWith(heading) && told.contains(QStringLiteral("disk full")), qPrintable(told));
    QCOMPARE(test::pairTexts(w.fixture.pairs()), QStringList { "192.168.1.9=192.168.1.9" });
    w.click("Command5");
}

QTEST_MAIN(TestIPWin)
#include "tst_ipwin.moc"
