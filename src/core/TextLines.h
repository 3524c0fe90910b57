#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace virel {

// The lines of a settings file: they end at CR LF as written, and also at a lone LF or
// CR of a hand-edited file. A last line without its end counts; nothing follows the
// last line end.
QList<QByteArrayView> splitTextLines(const QByteArray& file);

} // namespace virel
