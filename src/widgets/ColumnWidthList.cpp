#include "widgets/ColumnWidthList.h"

#include <algorithm>
#include <cmath>

namespace virel {

ColumnWidthList::ColumnWidthList(const QList<double>& saved, double smallestReadable)
{
    const auto count = std::min<qsizetype>(saved.size(), kSlots);
    for (qsizetype k = 0; k < count; ++k)
        m_slots[std::size_t(k)] = saved[k] < smallestReadable ? 0.0 : saved[k];
}

std::optional<double> ColumnWidthList::widthFor(int column) const
{
    if (!knowsWidths() || column < 1 || column > kSlots)
        return std::nullopt;
    const double width = m_slots[std::size_t(column - 1)];
    // A 0 comes from a save made while the grid showed fewer columns: the column keeps
    // the grid's own width rather than vanish. Other unusable values come only from a
    // hand-edited vl.ini.
    if (!(width > 0.0) || !std::isfinite(width))
        return std::nullopt;
    return width;
}

void ColumnWidthList::applyTo(
    int columnCount, const std::function<void(int column, double width)>& setWidth) const
{
    for (int column = 1; column < columnCount; ++column)
        if (const auto width = widthFor(column))
            setWidth(column, *width);
}

void ColumnWidthList::record(int column, double width)
{
    if (column >= 1 && column <= kSlots)
        m_slots[std::size_t(column - 1)] = width;
}

QList<double> ColumnWidthList::widthsToSave(
    int columnCount, const std::function<double(int column)>& widthOf)
{
    QList<double> widths;
    for (int column = 1; column < columnCount && column <= kSlots; ++column)
        widths << widthOf(column);
    return widths;
}

} // namespace virel
