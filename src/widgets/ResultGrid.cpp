#include "widgets/ResultGrid.h"

#include "widgets/ColumnWidthList.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <cmath>
#include <limits>

namespace virel {
namespace {

// A header that tells which of its section resizes the user made: those that happen
// while it handles the user's mouse (dragging a divider, double-clicking it).
class GridHeader : public QHeaderView {
public:
    using QHeaderView::QHeaderView;

    bool handlingMouse() const { return m_handlingMouse > 0; }

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        whileHandling([&] { QHeaderView::mousePressEvent(e); });
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        whileHandling([&] { QHeaderView::mouseMoveEvent(e); });
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        whileHandling([&] { QHeaderView::mouseReleaseEvent(e); });
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        whileHandling([&] { QHeaderView::mouseDoubleClickEvent(e); });
    }

private:
    template <class Handle> void whileHandling(Handle handle)
    {
        ++m_handlingMouse;
        handle();
        --m_handlingMouse;
    }

    int m_handlingMouse = 0;
};

} // namespace

ResultGrid::ResultGrid(QWidget* parent)
    : QTableView(parent)
{
    auto* header = new GridHeader(Qt::Horizontal, this);
    header->setSectionsClickable(true);
    header->setHighlightSections(true);
    setHorizontalHeader(header);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // One line a record, as many records to the screen as the font allows.
    setWordWrap(false);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);

    connect(header, &QHeaderView::sectionResized, this, [this, header](int column, int, int) {
        if (!header->handlingMouse())
            return;
        m_setWidths.remove(column);
        Q_EMIT columnResized(column);
    });

    for (QWidget* area :
        { viewport(), horizontalHeader()->viewport(), verticalHeader()->viewport() }) {
        area->setMouseTracking(true);
        area->installEventFilter(this);
    }
}

void ResultGrid::bind(QAbstractItemModel* model)
{
    setModel(model);
}

void ResultGrid::setModel(QAbstractItemModel* model)
{
    if (QAbstractItemModel* old = this->model())
        disconnect(old, nullptr, this, nullptr);
    // The view makes a selection model for every model it is given and leaves the one
    // before to its owner: this grid.
    QItemSelectionModel* oldSelection = selectionModel();
    QTableView::setModel(model);
    if (oldSelection && oldSelection != selectionModel())
        delete oldSelection;
    if (model)
        connect(model, &QAbstractItemModel::modelReset, this, &ResultGrid::modelWasReset);
    modelWasReset();
}

void ResultGrid::modelWasReset()
{
    if (model() && model()->columnCount() > 0)
        setColumnHidden(0, m_keyColumnHidden);
}

void ResultGrid::setKeyColumnHidden(bool hidden)
{
    m_keyColumnHidden = hidden;
    if (model() && model()->columnCount() > 0)
        setColumnHidden(0, hidden);
}

int ResultGrid::columnCount() const
{
    return model() ? model()->columnCount() : 0;
}

QString ResultGrid::columnCaption(int column) const
{
    return model() ? model()->headerData(column, Qt::Horizontal).toString() : QString();
}

double ResultGrid::columnWidthF(int column) const
{
    const int shown = columnWidth(column);
    const auto set = m_setWidths.constFind(column);
    if (set != m_setWidths.constEnd() && std::lround(*set) == shown)
        return *set;
    return shown;
}

void ResultGrid::setColumnWidthF(int column, double width)
{
    if (column < 0 || column >= columnCount() || !std::isfinite(width))
        return;
    const double pixels = std::clamp(width, 0.0, double(std::numeric_limits<int>::max() / 2));
    setColumnWidth(column, int(std::lround(pixels)));
    m_setWidths.insert(column, width);
}

void ResultGrid::setBottomCovered(int pixels)
{
    m_bottomCovered = std::max(0, pixels);
    // By rows the table would always end with the last row at the viewport's bottom.
    if (m_bottomCovered > 0)
        setVerticalScrollMode(ScrollPerPixel);
    updateGeometries();
}

int ResultGrid::hiddenBottom() const
{
    const QRect port = viewport()->geometry();
    return std::clamp(port.bottom() + 1 - (height() - m_bottomCovered), 0, port.height());
}

// The table's scroll range ends with the last row at the viewport's bottom; where boxes
// hide that bottom, the range goes on until the last row stands above them. The grid's
// geometry stays as the window lays it out.
void ResultGrid::updateGeometries()
{
    QScrollBar* bar = verticalScrollBar();
    // The table clamps the position to its shorter range; a position past it is kept.
    const int position = bar->value();
    QTableView::updateGeometries();
    const int hidden = hiddenBottom();
    if (hidden > 0 && verticalScrollMode() == ScrollPerPixel && bar->maximum() > 0) {
        bar->setMaximum(bar->maximum() + hidden);
        bar->setValue(std::max(bar->value(), std::min(position, bar->maximum())));
    }
}

// A row brought into view (Ctrl+End, scrollToBottom) is not left behind the boxes.
void ResultGrid::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    QTableView::scrollTo(index, hint);
    const int hidden = hiddenBottom();
    if (!index.isValid() || hidden == 0 || verticalScrollMode() != ScrollPerPixel)
        return;
    const int behind = visualRect(index).bottom() + 1 - (viewport()->height() - hidden);
    if (behind > 0) {
        QScrollBar* bar = verticalScrollBar();
        bar->setValue(std::min(bar->maximum(), bar->value() + behind));
    }
}

double ResultGrid::smallestReadableWidth() const
{
    // A cell's text stands inside the focus frame's margin, plus one pixel, on each side.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    return fontMetrics().horizontalAdvance(QLatin1Char('0')) + 2 * margin;
}

void ResultGrid::applyColumnWidths(const ColumnWidthList& widths)
{
    widths.applyTo(
        columnCount(), [this](int column, double width) { setColumnWidthF(column, width); });
}

QList<double> ResultGrid::columnWidthsToSave() const
{
    return ColumnWidthList::widthsToSave(
        columnCount(), [this](int column) { return columnWidthF(column); });
}

bool ResultGrid::edit(const QModelIndex&, EditTrigger, QEvent*)
{
    return false;
}

bool ResultGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseMove) {
        auto* area = static_cast<QWidget*>(watched);
        const auto* move = static_cast<QMouseEvent*>(event);
        Q_EMIT mouseMoved(area->mapTo(this, move->position().toPoint()));
    }
    return QTableView::eventFilter(watched, event);
}

} // namespace virel
