#include "shell/TipList.h"

#include "core/LegacyText.h"

#include <QFile>

namespace virel {

QStringList loadTips(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    const QString text = decodeLegacyText(bytes);
    QStringList tips;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size() && tips.size() < kTipSlots; ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        tips << text.mid(start, i - start);
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size() && tips.size() < kTipSlots)
        tips << text.mid(start);
    return tips;
}

} // namespace virel
