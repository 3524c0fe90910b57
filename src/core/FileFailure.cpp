/*
 * Joins the quoted path and the reason in one arg() pass, so a "%2" within the path stays as it
 * is.
 */
#include "core/FileFailure.h"

#include "core/MessageQuote.h"

namespace virel {

QString fileFailureText(const QString& path, const QString& reason)
{
    return QStringLiteral("%1: %2").arg(quoteForMessage(path), reason);
}

} // namespace virel
