#pragma once

#include <QString>

namespace virel {

// The reason to show for a write to `path` that failed or stopped short: the system's
// own words and what filled up, the disk or the file-size limit the process runs under
// (ulimit -f). Such a write often has no words of its own ("Unknown error", SQLite's
// "disk I/O error").
QString writeFailureReason(const QString& path, const QString& systemReason);

} // namespace virel
