#pragma once

#include "core/MainSettings.h"

#include <QList>

#include <array>
#include <functional>
#include <optional>

namespace virel {

// The widths of the traffic grid's columns, kept across refreshes and, through vl.ini,
// across runs. Slot k holds the width of grid column k + 1: column 0 is the hidden key
// column. Widths are in the grid's own unit.
class ColumnWidthList {
public:
    static constexpr int kSlots = kColumnWidthSlots;

    // All slots 0: no widths are known.
    ColumnWidthList() = default;
    // From the widths saved in vl.ini, in column order from column 1; those beyond the
    // twelve slots are dropped, missing ones are 0. A width below `smallestReadable`, too
    // narrow to show a character (as saved while the grid showed only its headers),
    // counts as unset, so it never collapses its column.
    explicit ColumnWidthList(const QList<double>& saved, double smallestReadable = 0.0);

    double slot(int k) const { return m_slots.at(std::size_t(k)); }
    // Slot 0 holding 0 means no widths are known, and then none are applied.
    bool knowsWidths() const { return m_slots[0] != 0.0; }

    // The width to give grid column `column` after a refresh, or nothing to leave it at
    // the grid's own width: when no widths are known, for the key column and columns
    // beyond the slots, and for a slot that holds 0 or a width no grid can take.
    std::optional<double> widthFor(int column) const;
    // Calls `setWidth` for every column of a grid of `columnCount` columns that has a
    // width to get (see widthFor).
    void applyTo(
        int columnCount, const std::function<void(int column, double width)>& setWidth) const;

    // Keeps the width the user has just given grid column `column`; the key column and
    // columns beyond the slots are not kept.
    void record(int column, double width);

    // The widths of columns 1 to the last of a grid of `columnCount` columns, for vl.ini;
    // at most one per slot.
    static QList<double> widthsToSave(
        int columnCount, const std::function<double(int column)>& widthOf);

private:
    std::array<double, kSlots> m_slots {};
};

} // namespace virel
