#pragma once

#include <QHash>
#include <QTableView>

namespace virel {

class ColumnWidthList;

// The read-only grid that shows a query result: the traffic grid, the address-name
// grid and the report grid. Column widths are read and set as doubles in pixels; a
// width set and read back is the same number as long as the column keeps it.
class ResultGrid : public QTableView {
    Q_OBJECT
public:
    explicit ResultGrid(QWidget* parent = nullptr);

    // Shows `model` (nullptr unbinds). The grid does not take ownership.
    void bind(QAbstractItemModel* model);
    // Keeps column 0, the key column of the tables, hidden through every bind and reset.
    void setKeyColumnHidden(bool hidden);

    int columnCount() const;
    // The heading of `column`: the result column's name.
    QString columnCaption(int column) const;
    double columnWidthF(int column) const;
    void setColumnWidthF(int column, double width);

    // Keeps the lowest `pixels` of the grid free of rows, for boxes that lie over its
    // bottom edge: scrolled to its end, the last row stands above them.
    void setBottomCovered(int pixels);
    // The narrowest column that still shows one character of the grid's font.
    double smallestReadableWidth() const;
    // Puts the recorded widths on the columns, as after every refresh.
    void applyColumnWidths(const ColumnWidthList& widths);
    // The widths of columns 1 to the last, as vl.ini keeps them.
    QList<double> columnWidthsToSave() const;

    void setModel(QAbstractItemModel* model) override;
    using QTableView::edit;

Q_SIGNALS:
    // The user has just changed the width of `column` (counted over all columns,
    // the hidden key column included); never raised when the program sets a width.
    void columnResized(int column);
    // The mouse moved over the cells or the headers; `position` in grid coordinates.
    void mouseMoved(QPoint position);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // No cell is ever edited, whatever the model allows.
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void updateGeometries() override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

private:
    void modelWasReset();
    // The height of the viewport's bottom strip that boxes over the grid hide.
    int hiddenBottom() const;

    // The width last set by the program per column, so that it reads back unrounded.
    QHash<int, double> m_setWidths;
    bool m_keyColumnHidden = false;
    // The grid's lowest pixels that boxes over it hide.
    int m_bottomCovered = 0;
};

} // namespace virel
