#pragma once

#include <QRectF>
#include <QSizeF>

namespace virel {

// Where the pieces of the main window stand, in pixels, before the window system rounds
// them to whole pixels.
struct MainWindowPlaces {
    QRectF grid;
    QRectF filterPanel;
    QRectF buttonPanel;
    QRectF statusBox;
    QRectF tipBox;

    bool operator==(const MainWindowPlaces&) const = default;
};

// The layout of every resize, for the window's outer size: the filter panel and the tip
// box centred, the grid filling the window with its top kept, the button panel at half
// height, the status box and the tip box on the grid's bottom edge. The steps run in
// order, each from what the earlier ones left, and a step that would give a negative
// size (a minimised window) is skipped while the others still run. The grid's width is
// taken from its left before the left is centred, so a second resize to the same size
// moves the grid a little further in. Sizes of the panels and boxes, the grid's top and
// the status box's left never change here.
MainWindowPlaces layOutMainWindow(QSizeF window, MainWindowPlaces places);

// How much of the grid's bottom the status box and the tip box cover, so that the grid
// keeps its rows above them.
double gridBottomCovered(const MainWindowPlaces& places);

// The status box jumps away from the mouse: from the left edge to the window's outer
// right edge, and from anywhere else back to the left edge.
inline double statusBoxLeftAfterTouch(double left, double windowWidth, double boxWidth)
{
    return left == 0 ? windowWidth - boxWidth : 0;
}

} // namespace virel
