#pragma once

#include <QString>

namespace virel {

// The traffic database at `path` did not open, for `reason`: the message the main
// window and the report window show.
QString databaseNotOpenedText(const QString& path, const QString& reason);

} // namespace virel
