/*
 * Reads tips from a text file in a legacy encoding, one per line up to kTipSlots; a file that
 * cannot be opened gives an empty list.
 */
#include "shell/TipList.h"

#include "core/LegacyText.h"
#include "core/TextLines.h"

#include <QFile>

namespace virel {

QStringList loadTips(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = decodeLegacyText(file.readAll());
    QStringList tips;
    for (const QStringView line : splitTextLines(text)) {
        if (tips.size() == kTipSlots)
            break;
        tips << line.toString();
    }
    return tips;
}

} // namespace virel
