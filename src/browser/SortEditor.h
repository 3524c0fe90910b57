#pragma once

#include <QStringList>

namespace virel {

// The working copy of the sort order while the sort editor is open: the fields not in
// the sort and the current sort, moved between and reordered by row index. The current
// sort never becomes empty through a move out.
class SortEditor {
public:
    // Starts from the sort list as the filter panel shows it. Every name of the field-name
    // list that no entry names (letter case ignored) is offered, in field-name-list order;
    // the entries keep their case.
    void open(const QStringList& sortList);

    const QStringList& available() const { return m_available; }
    const QStringList& current() const { return m_current; }

    // Moves entry `row` of the offered fields to the end of the current sort; false, with
    // nothing changed, when there is no such entry.
    bool moveIn(int row);
    // Moves entry `row` of the current sort to the end of the offered fields; false, with
    // nothing changed, when there is no such entry or it is the only one.
    bool moveOut(int row);
    // Exchange entry `row` of the current sort with its neighbour; return the row the
    // entry is at afterwards (the same row when it cannot move).
    int moveDown(int row);
    int moveUp(int row);

private:
    QStringList m_available;
    QStringList m_current;
};

} // namespace virel
