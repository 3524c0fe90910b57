#pragma once

#include <QFont>

namespace virel {

// The font every window of the application is laid out for: 8 points of Windows'
// small dialog font, MS Sans Serif, or a font of its metrics where the system has not
// got it (Arial, or Liberation Sans, which setup installs and which has Arial's
// metrics). A wider font would cut captions and run labels into the boxes beside
// them. `base` gives what the families leave open.
QFont dialogFont(QFont base);

} // namespace virel
