/*
 * Puts the family of `base` last, so it serves only where the three before it are missing.
 */
#include "widgets/DialogFont.h"

#include <QStringList>

namespace virel {

QFont dialogFont(QFont base)
{
    base.setFamilies({ QStringLiteral("MS Sans Serif"), QStringLiteral("Arial"),
        QStringLiteral("Liberation Sans"), base.family() });
    base.setPointSize(8);
    return base;
}

} // namespace virel
