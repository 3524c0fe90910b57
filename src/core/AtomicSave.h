#pragma once

#include <QByteArrayView>
#include <QString>

namespace virel {

// Both write through a temporary file beside the target and a rename, so a crash or
// a full disk leaves the earlier file whole. Failures throw AppError with the reason.
void saveFileAtomically(const QString& path, QByteArrayView bytes);
void copyFileAtomically(const QString& source, const QString& target);

// Gives the finished file `partial` the name `target`, never in place of a file of that
// name (another run's backup, a database another program made meanwhile): its bytes
// reach the disk first, then the rename, so after a power cut the name holds the whole
// file or no file. Throws AppError, and `partial` is gone, when it cannot.
void renameAsNew(const QString& partial, const QString& target);

// Copies `source` into `partial`, a file beside `target` that is made or overwritten,
// and gives it the name `target` as renameAsNew does. Throws AppError, and then neither
// `partial` nor `target` is left by the copy.
void copyFileAsNew(const QString& source, const QString& partial, const QString& target);

} // namespace virel
