#include "core/TextLines.h"

namespace virel {

QList<QByteArrayView> splitTextLines(const QByteArray& file)
{
    QList<QByteArrayView> lines;
    qsizetype start = 0;
    const qsizetype size = file.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char c = file[i];
        if (c != '\r' && c != '\n')
            continue;
        lines << QByteArrayView(file.constData() + start, i - start);
        if (c == '\r' && i + 1 < size && file[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < size)
        lines << QByteArrayView(file.constData() + start, size - start);
    return lines;
}

} // namespace virel
