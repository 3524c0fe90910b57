#pragma once

#include <QImage>
#include <QSize>

namespace virel {

// The address-name window's decoration Image1, drawn here: a globe, for the addresses
// of the network, with a name tag hung on it, for the names they are given.
QImage namesPicture(QSize size);

} // namespace virel
