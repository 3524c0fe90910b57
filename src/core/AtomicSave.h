#pragma once

#include <QByteArrayView>
#include <QString>

namespace virel {

// Both write through a temporary file beside the target and a rename, so a crash or
// a full disk leaves the earlier file whole. Failures throw AppError with the reason.
void saveFileAtomically(const QString& path, QByteArrayView bytes);
void copyFileAtomically(const QString& source, const QString& target);

} // namespace virel
