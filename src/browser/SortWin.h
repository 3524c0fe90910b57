#pragma once

#include "browser/SortEditor.h"

#include <QFrame>

class QListWidget;
class QPushButton;

namespace virel {

class FilterPanel;

// The sort order editor: a panel over the middle of the main window with the fields not
// in the sort and the current sort. "Set" on the filter panel opens it, and the filter
// panel stays disabled until "Принять" writes the current sort back into its sort list.
// It has no cancel: it closes only by "Принять". The grid is not refreshed; the next
// refresh uses the new order.
class SortWin : public QFrame {
    Q_OBJECT
public:
    // A hidden child of `window`, opened by the panel's "Set" button.
    SortWin(FilterPanel* panel, QWidget* window);

    // Fills both lists from the panel's sort list, centres the editor on `window` (its
    // parent) and disables the panel.
    void openOver(QWidget* window);

private:
    void showLists(int currentRow = -1);
    static int selectedRow(const QListWidget* list);
    void moveIn();
    void moveOut();
    void moveDown();
    void moveUp();
    void accept();

    FilterPanel* m_panel;
    SortEditor m_editor;
    QListWidget* m_all;
    QListWidget* m_current;
};

} // namespace virel
