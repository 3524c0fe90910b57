/*
 * Works out the main window's rectangles as plain arithmetic, without touching a widget; the
 * overlap is then measured on the finished layout.
 */
#include "shell/WindowLayout.h"

#include <algorithm>

namespace virel {

MainWindowPlaces layOutMainWindow(QSizeF window, MainWindowPlaces p)
{
    const double w = window.width();
    const double h = window.height();
    p.filterPanel.moveLeft((w - p.filterPanel.width()) / 2);
    if (const double width = w - p.grid.left() - 20; width >= 0)
        p.grid.setWidth(width);
    if (const double height = h - p.grid.top() - 40; height >= 0)
        p.grid.setHeight(height);
    // In a window 814 wide, a left of 8 gives width 786 and then left 14.
    p.grid.moveLeft((w - p.grid.width()) / 2);
    p.buttonPanel.moveTop(h / 2 - p.buttonPanel.height() / 2);
    p.statusBox.moveTop(p.grid.top() + p.grid.height() - p.statusBox.height());
    p.tipBox.moveTop(p.statusBox.top());
    p.tipBox.moveLeft(w / 2 - p.tipBox.width() / 2);
    return p;
}

double gridBottomCovered(const MainWindowPlaces& p)
{
    const double boxesTop = std::min(p.statusBox.top(), p.tipBox.top());
    // A grid bottom at 531 and boxes starting at 498 give 33.
    return std::clamp(p.grid.bottom() - boxesTop, 0.0, p.grid.height());
}

} // namespace virel
