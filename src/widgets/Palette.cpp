/*
 * Recolours one role in a copy of the widget's palette; a background also needs auto-fill, or Qt
 * leaves it unpainted.
 */
#include "widgets/Palette.h"

#include <QWidget>

namespace virel {

void setColour(QWidget* widget, QPalette::ColorRole role, QColor colour)
{
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

void fillBackground(QWidget* widget, QColor colour)
{
    widget->setAutoFillBackground(true);
    setColour(widget, QPalette::Window, colour);
}

} // namespace virel
