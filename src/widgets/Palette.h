#pragma once

#include <QColor>
#include <QPalette>

class QWidget;

namespace virel {

// The light grey of the panels, the sort editor and the status box.
inline constexpr QColor kPanelGrey(0xE0, 0xE0, 0xE0);
// The darker grey of the filter panel and the command buttons' strip.
inline constexpr QColor kStripGrey(0xC0, 0xC0, 0xC0);

// Gives `widget` the colour `colour` for `role`, keeping the rest of its palette.
void setColour(QWidget* widget, QPalette::ColorRole role, QColor colour);
// Paints the background of `widget` in `colour`: without one of its own a widget shows
// its parent's.
void fillBackground(QWidget* widget, QColor colour);

} // namespace virel
