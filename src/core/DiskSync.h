#pragma once

#include <QFile>
#include <QString>

namespace virel {

// The file's bytes on the disk before its name is made to point at it: a rename that
// reaches the disk before the data would leave a name for an empty file after a
// power cut. False when the system refuses.
bool syncToDisk(QFile& file);

// A rename in `folder` on the disk. Best effort: the rename has happened whatever this
// says, and Windows has no such call for folders.
void syncFolder(const QString& folder);

} // namespace virel
