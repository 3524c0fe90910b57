/*
 * Tests how the result grid applies, reports and keeps column widths, and that it refuses editing
 * but reports mouse moves. Each test builds a ShownGrid, a visible grid bound to its own model,
 * and changes widths either by code or by dragging a header edge with synthetic mouse events.
 * Saved widths count from slot 0 while grid column 0 is the hidden key column, so slot n belongs
 * to column n + 1.
 */
#include "widgets/ColumnWidthList.h"
#include "widgets/ResultGrid.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QtTest>

#include <stdexcept>

#include <cmath>
#include <limits>
#include <memory>

using namespace virel;

namespace {

// The traffic table's shape: the key column and the twelve named columns.
constexpr int kColumns = 13;

class TableModel : public QStandardItemModel {
public:
    TableModel()
        : QStandardItemModel(3, kColumns)
    {
    }
    // As a refresh of the lazy traffic model does.
    void refresh()
    {
        // No data changes, but the reset signals make the bound grid and its header start over.
        beginResetModel();
        endResetModel();
    }
};

struct ShownGrid {
    // Declared before the grid, so the grid is destroyed first and does not outlive its model.
    TableModel model;
    std::unique_ptr<ResultGrid> grid = std::make_unique<ResultGrid>();

    ShownGrid()
    {
        grid->resize(1600, 300);
        // Asked for before a model is bound, so the grid has to remember it until the columns
        // exist.
        grid->setKeyColumnHidden(true);
        grid->bind(&model);
        grid->show();
        // A failing QVERIFY would only return from this constructor and let the test go on with an
        // unexposed grid.
        if (!QTest::qWaitForWindowExposed(grid.get()))
            throw std::runtime_error("the grid was never shown");
    }

    QHeaderView* header() const { return grid->horizontalHeader(); }

    // Drags the right edge of `column` by `by` pixels, as the user resizes a column.
    void dragEdge(int column, int by) const
    {
        QWidget* area = header()->viewport();
        // The section's last pixel, where a press grabs the edge: a section at 100 that is 50 wide
        // gives 149.
        const int edge
            = header()->sectionViewportPosition(column) + header()->sectionSize(column) - 1;
        const QPoint from(edge, header()->height() / 2);
        const QPoint to = from + QPoint(by, 0);
        send(area, QEvent::MouseButtonPress, from, Qt::LeftButton);
        send(area, QEvent::MouseMove, to, Qt::LeftButton);
        // The buttons of a release event are those still held after it, hence none.
        send(area, QEvent::MouseButtonRelease, to, Qt::NoButton);
    }

    static void send(QWidget* to, QEvent::Type type, QPoint at, Qt::MouseButtons held)
    {
        QMouseEvent event(type, at, to->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
        // Delivered before the call returns, so a test can check the effect on its next line.
        QApplication::sendEvent(to, &event);
    }
};

} // namespace

class TestResultGrid : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Counts hidden windows too, so a grid that outlived its test function fails here.
    void cleanup() { QVERIFY(QApplication::topLevelWidgets().isEmpty()); }

    // Each row pairs a saved list with the widths expected of columns 1 to 12.
    void appliesWidthsAfterARefresh_data()
    {
        // -1 stands for the grid's own width.
        QTest::addColumn<QList<double>>("saved");
        QTest::addColumn<QList<double>>("expected");
        const QList<double> twelve { 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51 };
        QTest::newRow("none saved") << QList<double> {} << QList<double>(12, -1);
        QTest::newRow("all twelve") << twelve << twelve;
        // Slot 0 decides for the whole list: a 0 there also discards the eleven good widths after
        // it, while a 0 in a later slot costs only its own column.
        QList<double> firstZero = twelve;
        firstZero[0] = 0;
        QTest::newRow("slot 0 holds 0: none applied") << firstZero << QList<double>(12, -1);
        QList<double> holes = twelve;
        holes[3] = 0;
        holes[11] = 0;
        QList<double> holesKept = twelve;
        holesKept[3] = -1;
        holesKept[11] = -1;
        QTest::newRow("a slot holding 0 keeps the grid's width") << holes << holesKept;
        QList<double> fewer { 70, 71, 72 };
        QList<double> fewerKept = fewer + QList<double>(9, -1);
        QTest::newRow("fewer saved than columns") << fewer << fewerKept;
        // The 13th and 14th widths have no column to go to and are ignored.
        QTest::newRow("more than twelve saved") << (twelve + QList<double> { 99, 98 }) << twelve;
        QList<double> unusable = twelve;
        unusable[1] = -5;
        unusable[2] = std::numeric_limits<double>::quiet_NaN();
        unusable[3] = std::numeric_limits<double>::infinity();
        QList<double> unusableKept = twelve;
        unusableKept[1] = unusableKept[2] = unusableKept[3] = -1;
        QTest::newRow("unusable widths from a hand-edited file") << unusable << unusableKept;
        QList<double> fractions { 80.25, 40.125, 333.3333333333333 };
        // Saved while the grid showed only its headers: no column collapses.
        QList<double> narrowFirst = twelve;
        narrowFirst[0] = 1;
        QTest::newRow("slot 0 too narrow for a character: none applied")
            << narrowFirst << QList<double>(12, -1);
        QList<double> narrow = twelve;
        narrow[4] = 2;
        narrow[5] = 0.5;
        QList<double> narrowKept = twelve;
        narrowKept[4] = narrowKept[5] = -1;
        QTest::newRow("a width too narrow for a character keeps the grid's width")
            << narrow << narrowKept;
        // QHeaderView sizes sections in whole pixels, so 80.25 comes back only if the grid keeps
        // the exact width itself.
        QTest::newRow("fractions read back unrounded")
            << fractions << (fractions + QList<double>(9, -1));
    }
    void appliesWidthsAfterARefresh()
    {
        QFETCH(QList<double>, saved);
        QFETCH(QList<double>, expected);
        ShownGrid shown;
        // Read from the header because the default width depends on the style; it replaces each -1
        // in the expected list.
        const int own = shown.header()->defaultSectionSize();
        shown.grid->applyColumnWidths(ColumnWidthList(saved, shown.grid->smallestReadableWidth()));
        QCOMPARE(shown.grid->columnCount(), kColumns);
        QVERIFY(shown.grid->isColumnHidden(0));
        for (int column = 1; column < kColumns; ++column) {
            // Column 4, for instance, is compared with expected[3].
            const double want = expected[column - 1] < 0 ? own : expected[column - 1];
            QCOMPARE(shown.grid->columnWidthF(column), want);
        }
    }

    void recordsOnlyWhatTheUserResizes()
    {
        ShownGrid shown;
        ColumnWidthList widths;
        QSignalSpy resized(shown.grid.get(), &ResultGrid::columnResized);
        connect(shown.grid.get(), &ResultGrid::columnResized, this,
            [&](int column) { widths.record(column, shown.grid->columnWidthF(column)); });

        // A width set by code, hiding, showing and a model reset must not be reported, or they
        // would be recorded as the user's choice.
        shown.grid->setColumnWidthF(2, 150.5);
        shown.grid->setColumnHidden(4, true);
        shown.grid->setColumnHidden(4, false);
        shown.model.refresh();
        QCOMPARE(resized.count(), 0);

        const int before = shown.header()->sectionSize(3);
        shown.dragEdge(3, 40);
        // One drag may report several times; the last report has to name the dragged column.
        QVERIFY(resized.count() > 0);
        QCOMPARE(resized.last().first().toInt(), 3);
        QCOMPARE(shown.grid->columnWidthF(3), double(before + 40));
        // Column 3 is recorded in slot 2, and slot 0 stays 0 because column 1 was not dragged.
        QCOMPARE(widths.slot(2), double(before + 40));
        QCOMPARE(widths.slot(0), 0.0);
    }

    void widthsSurviveARefresh()
    {
        ShownGrid shown;
        ColumnWidthList widths({ 60, 61, 62 });
        shown.grid->applyColumnWidths(widths);
        // Connected after the widths are applied, so only the drag below can change the list.
        connect(shown.grid.get(), &ResultGrid::columnResized, this,
            [&](int column) { widths.record(column, shown.grid->columnWidthF(column)); });
        shown.dragEdge(3, 25);
        // Slot 2 began at 62, and the drag adds 25.
        QCOMPARE(widths.slot(2), 87.0);

        // Whatever a reset does to the columns, the key column stays hidden and the
        // recorded widths are put back.
        shown.model.refresh();
        QVERIFY(shown.grid->isColumnHidden(0));
        shown.grid->applyColumnWidths(widths);
        QCOMPARE(shown.grid->columnWidthF(1), 60.0);
        QCOMPARE(shown.grid->columnWidthF(3), 87.0);

        // So do a fresh model bound in its place and the widths saved from it.
        TableModel next;
        shown.grid->bind(&next);
        shown.grid->applyColumnWidths(widths);
        QVERIFY(shown.grid->isColumnHidden(0));
        // The key column is left out, so 13 columns give 12 widths.
        const QList<double> saved = shown.grid->columnWidthsToSave();
        QCOMPARE(saved.size(), 12);
        QCOMPARE(saved.mid(0, 3), (QList<double> { 60, 61, 87 }));
        // widthFor() takes the grid's column number, not the slot: column 3 reads slot 2.
        QCOMPARE(ColumnWidthList(saved).widthFor(3), 87.0);
        // Also lets go of `next`, which is destroyed before the grid because it was declared
        // later.
        shown.grid->bind(nullptr);
        QCOMPARE(shown.grid->columnCount(), 0);
        QVERIFY(shown.grid->columnWidthsToSave().isEmpty());
    }

    void staysReadOnlyAndReportsMouseMoves()
    {
        ShownGrid shown;
        shown.model.setHorizontalHeaderLabels({ QStringLiteral("id"), QStringLiteral("date") });
        QCOMPARE(shown.grid->columnCaption(1), QStringLiteral("date"));
        QSignalSpy moved(shown.grid.get(), &ResultGrid::mouseMoved);
        const QModelIndex cell = shown.model.index(1, 2);
        // Qt prints this warning when a view refuses to edit. Expecting it keeps the log quiet and
        // also fails the test if the refusal does not come.
        QTest::ignoreMessage(QtWarningMsg, "edit: editing failed");
        shown.grid->edit(cell);
        QVERIFY(!shown.grid->indexWidget(cell));
        QVERIFY(shown.grid->findChildren<QLineEdit*>().isEmpty());

        QWidget* cells = shown.grid->viewport();
        const QPoint at = shown.grid->visualRect(cell).center();
        ShownGrid::send(cells, QEvent::MouseMove, at, Qt::NoButton);
        QCOMPARE(moved.count(), 1);
        // The event carries a position within the viewport, but the signal gives it in the grid's
        // own coordinates, which differ by the space the headers take.
        QCOMPARE(moved.first().first().toPoint(), cells->mapTo(shown.grid.get(), at));
        // Moves over the header are reported as well as those over the cells.
        ShownGrid::send(shown.header()->viewport(), QEvent::MouseMove, { 5, 5 }, Qt::NoButton);
        QCOMPARE(moved.count(), 2);
    }
};

QTEST_MAIN(TestResultGrid)
#include "tst_resultgrid.moc"
