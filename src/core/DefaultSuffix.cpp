#include "core/DefaultSuffix.h"

#include <QFileInfo>

namespace virel {

QString withDefaultSuffix(const QString& path, const QString& suffix)
{
    if (path.isEmpty() || !QFileInfo(path).suffix().isEmpty())
        return path;
    // "archive." has an empty extension already: only the letters are missing.
    return path.endsWith(u'.') ? path + suffix : path + u'.' + suffix;
}

} // namespace virel
