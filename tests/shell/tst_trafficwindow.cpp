#include "core/MainSettings.h"
#include "store/Database.h"
#include "store/Schema.h"
#include "widgets/ResultGrid.h"

#include "LogLines.h"
#include "MainWindowFixture.h"
#include "WindowTest.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QtTest>

using namespace virel;
using test::connectionLine;

namespace {

const QByteArray kResume = connectionLine("10.0.0.9");

// A connection line of another day than the one connectionLine() writes.
QByteArray lineOf28June(const QByteArray& source)
{
    return connectionLine(source).replace("Jun 26", "Jun 28");
}

// Records of 26 June from three sources and one of 28 June, outside the shown period.
QByteArrayList trafficLog()
{
    return { kResume, connectionLine("10.0.0.1", "64.233.161.99", 2048),
        connectionLine("10.0.0.2", "64.233.161.99", 1024), connectionLine("10.0.0.1"),
        lineOf28June("10.0.0.3") };
}

int shownRows(const test::MainWindowFixture& w)
{
    return w.child<ResultGrid>("DG")->model()->rowCount();
}

void addPair(test::MainWindowFixture& w, const QString& address, const QString& name)
{
    Database database = openWorkingDatabase(w.folder.file(QStringLiteral("base.mdb")), {});
    database.execute(
        "insert into IPandDomain (RealIP, DomainName) values (?, ?)", { address, name });
}

} // namespace

class TestTrafficWindow : public test::WindowTest {
    Q_OBJECT

private Q_SLOTS:
    // The import ends with a refresh: the period's records, their totals, and the query
    // on the clipboard.
    void importShowsThePeriodsRecords()
    {
        test::MainWindowFixture w(trafficLog(), kResume);
        QVERIFY(w.start());
        QCOMPARE(shownRows(w), 0);
        w.click("Command1");
        QCOMPARE(w.records(), 4);
        QCOMPARE(shownRows(w), 3);
        QCOMPARE(w.child<QLabel>("OutTrafic")->text(), QStringLiteral("3kb"));
        QCOMPARE(w.child<QLabel>("InTrafic")->text(), QStringLiteral("0kb"));
        QVERIFY2(w.platform.clipboard.contains(QStringLiteral("'2006-06-26 00:00:00'")),
            qPrintable(w.platform.clipboard));
    }

    // Typing into IPSrc completes from the names; Enter applies the filter.
    void completionAndEnterFilterTheGrid()
    {
        test::MainWindowFixture w(trafficLog(), kResume);
        QVERIFY(w.start());
        addPair(w, QStringLiteral("10.0.0.1"), QStringLiteral("mailhost"));
        addPair(w, QStringLiteral("10.0.0.2"), QStringLiteral("mxrelay"));
        w.click("Command1");
        QCOMPARE(shownRows(w), 3);

        auto* source = w.child<QComboBox>("IPSrc");
        source->setFocus();
        QTest::keyClick(source, Qt::Key_M);
        QCOMPARE(source->currentText(), QStringLiteral("mailhost"));
        QCOMPARE(source->lineEdit()->selectedText(), QStringLiteral("ailhost"));
        QTest::keyClick(source, Qt::Key_Return);
        QVERIFY(w.waitUntilIdle());
        QCOMPARE(shownRows(w), 2);
        QVERIFY(w.platform.clipboard.contains(QStringLiteral("'mailhost%'")));
    }

    void badFilterTextIsNamedAndLeavesTheGridEmpty_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        const QString date
            = QStringLiteral("Введите дату в виде день.месяц.год, например 26.06.2006.");
        const QString time
            = QStringLiteral("Введите время в виде чч:мм:сс или чч:мм, например 23:59:59.");
        const QString port
            = QStringLiteral("Введите номер порта целым числом или оставьте поле пустым.");
        const auto row = [](const char* name, const char* box, const QString& text,
                             const char* caption, const QString& form) {
            QTest::newRow(name) << QString::fromLatin1(box) << text
                                << QStringLiteral("В поле «%1» стоит «%2»: такое значение нельзя "
                                                  "применить. %3")
                                       .arg(QString::fromUtf8(caption), text, form);
        };
        row("not a real date", "FromDate", "31.02.2006", "С даты:", date);
        row("date of two parts", "ToDate", "27.06", "По дату:", date);
        row("start time not hh:mm:ss", "FromTime", "7-00", "С времени:", time);
        row("time not hh:mm:ss", "ToTime", "25:00:00", "По время:", time);
        row("port not a number", "PortSrc", "http", "Порт источника:", port);
        row("empty port box", "PortDes", "", "Порт получателя:", port);
    }

    void badFilterTextIsNamedAndLeavesTheGridEmpty()
    {
        QFETCH(QString, box);
        QFETCH(QString, text);
        QFETCH(QString, message);
        test::MainWindowFixture w(trafficLog(), kResume);
        QVERIFY(w.start());
        w.click("Command1");
        QCOMPARE(shownRows(w), 3);
        w.platform.messages.clear();

        w.child<QLineEdit>(box.toLatin1().constData())->setText(text);
        w.click("Command2");
        QCOMPARE(w.platform.messages, QStringList { message });
        QCOMPARE(shownRows(w), 0);
        QCOMPARE(w.child<QLabel>("OutTrafic")->text(), QStringLiteral("0"));
        QVERIFY(w.view->isVisible());
    }

    // A width the user gives a column is kept through a refresh and, through vl.ini,
    // a restart.
    void columnWidthSurvivesRefreshAndRestart()
    {
        test::MainWindowFixture w(trafficLog(), kResume);
        QVERIFY(w.start());
        w.click("Command1");
        auto* grid = w.child<ResultGrid>("DG");
        QCOMPARE(grid->columnCount(), 13);
        QVERIFY(grid->isColumnHidden(0));
        grid->setColumnWidthF(3, 150);
        Q_EMIT grid->columnResized(3);
        w.click("Command2");
        QCOMPARE(grid->columnWidthF(3), 150.0);
        QVERIFY(w.view->close());
        const MainSettings saved = readMainSettingsFile(w.folder.file(QStringLiteral("vl.ini")));
        QCOMPARE(saved.columnWidths.size(), 12);
        QCOMPARE(saved.columnWidths[2], 150.0);

        w.view.reset();
        QVERIFY(w.start());
        QCOMPARE(w.child<ResultGrid>("DG")->columnWidthF(3), 150.0);
    }

    // 814 x 571 is the window's outer size, frame and title bar included.
    void windowHasItsDesignedOuterSize()
    {
        test::MainWindowFixture w(trafficLog(), kResume);
        QVERIFY(w.start());
        QTRY_COMPARE(w.view->frameGeometry().size(), QSize(814, 571));
        QVERIFY(w.view->size() != w.view->frameGeometry().size());
    }

    // The status box and the tip box lie over the grid's bottom edge; scrolled to its end,
    // the grid shows its last row whole above them.
    void lastRowStandsAboveTheBoxes_data()
    {
        QTest::addColumn<bool>("byScrollBar");
        QTest::newRow("scroll bar dragged to its end") << true;
        QTest::newRow("scrolled to the last row") << false;
    }
    void lastRowStandsAboveTheBoxes()
    {
        QFETCH(bool, byScrollBar);
        QByteArrayList lines { kResume };
        for (int i = 0; i < 200; ++i)
            lines << connectionLine("10.0.0.1", "64.233.161.99", i);
        test::MainWindowFixture w(lines, kResume);
        QVERIFY(w.start());
        w.click("Command1");
        auto* grid = w.child<ResultGrid>("DG");
        QCOMPARE(shownRows(w), 200);
        // The grid lays its new rows out on a later turn of the event loop, and only then
        // does the scroll bar reach its final range: a user drags it to the end once the
        // rows are there, so the drag is repeated until the layout has been done.
        const auto lastRowShown = [&] {
            if (byScrollBar)
                grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
            else
                grid->scrollToBottom();
            const QRect row = grid->visualRect(grid->model()->index(199, 1));
            return grid->viewport()->rect().contains(row);
        };
        QTRY_VERIFY(lastRowShown());

        const QRect lastRow = grid->visualRect(grid->model()->index(199, 1));
        const int lastRowBottom = grid->viewport()->mapTo(w.view.get(), lastRow.bottomLeft()).y();
        for (const char* box : { "StatusBox", "TipBox" }) {
            const QWidget* cover = w.child<QWidget>(box);
            QVERIFY2(cover->geometry().intersects(grid->geometry()), box);
            QVERIFY2(lastRowBottom < cover->y(), box);
        }
    }

    // Widths too narrow for a character, as saved by a start that showed only the
    // headers, count as unset: the next start fits the columns to what they show.
    void widthsTooNarrowToReadAreUnset()
    {
        test::MainWindowFixture w(trafficLog(), kResume);
        MainSettings settings = readMainSettingsFile(w.folder.file(QStringLiteral("vl.ini")));
        settings.columnWidths = QList<double>(12, 1.0);
        saveMainSettingsFile(w.folder.file(QStringLiteral("vl.ini")), settings);
        QVERIFY(w.start());
        w.click("Command1");
        QVERIFY(shownRows(w) > 0);
        auto* grid = w.child<ResultGrid>("DG");
        for (int column = 1; column < grid->columnCount(); ++column) {
            const QString caption = grid->columnCaption(column);
            QVERIFY2(grid->columnWidth(column) > grid->fontMetrics().horizontalAdvance(caption),
                qPrintable(caption));
        }
    }
};

QTEST_MAIN(TestTrafficWindow)
#include "tst_trafficwindow.moc"
