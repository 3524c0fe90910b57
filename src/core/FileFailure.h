#pragma once

#include "core/AppError.h"

#include <QString>

namespace virel {

// A failure on a file as every message words it: the file's path, quoted as messages
// quote it, and the reason ("'/srv/virel/vl.ini': Permission denied").
QString fileFailureText(const QString& path, const QString& reason);

inline AppError fileFailure(const QString& path, const QString& reason)
{
    return AppError(fileFailureText(path, reason));
}

} // namespace virel
