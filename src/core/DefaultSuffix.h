#pragma once

#include <QString>

namespace virel {

// A path chosen in a save dialog, with `suffix` ("log", without the dot) added when
// its file name has no extension of its own: "archive" becomes "archive.log", while
// "archive.txt" and a folder's dots stay as they are.
QString withDefaultSuffix(const QString& path, const QString& suffix);

} // namespace virel
