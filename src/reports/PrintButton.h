#pragma once

#include <QRect>

class QToolButton;
class QWidget;

namespace virel {

// One of the report window's two print buttons, beside the grid and on the preview: a
// tool button that shows the 16 x 15 printer drawn here.
QToolButton* addPrintButton(QWidget* parent, const char* name, QRect place);

} // namespace virel
