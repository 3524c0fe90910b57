#pragma once

#include <QByteArrayView>
#include <QString>

class QIODevice;

namespace virel {

// Writes `bytes` to what `path` names. A regular file, or a path where nothing is yet,
// is saved atomically (saveFileAtomically); anything else that opens for writing, a
// pipe, a terminal or a device such as /dev/null, is written directly, since putting a
// file in its place would cut off whoever reads it. Throws AppError with the reason.
void writeOutputFile(const QString& path, QByteArrayView bytes);

// Writes all of `bytes` to an open device; `name` says which in the reason thrown.
void writeWhole(QIODevice& device, QByteArrayView bytes, const QString& name);

} // namespace virel
