#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

namespace virel {

// The lines of a settings or text file: they end at CR LF as written, and also at a
// lone LF or CR of a hand-edited file. A last line without its end counts; nothing
// follows the last line end. The lines are views into `file` and `text`.
QList<QByteArrayView> splitTextLines(const QByteArray& file);
QList<QStringView> splitTextLines(const QString& text);

} // namespace virel
