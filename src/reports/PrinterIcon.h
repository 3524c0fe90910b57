#pragma once

#include <QIcon>

namespace virel {

// The 16 x 15 printer of the report window's two print buttons, drawn here.
QIcon printerIcon();

} // namespace virel
