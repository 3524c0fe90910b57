#include "core/TextLines.h"

namespace virel {
namespace {

// Bytes before decoding and characters after it end their lines alike: CR and LF are
// the same in every code page the application reads.
template <class View, class Whole> QList<View> splitLines(const Whole& whole)
{
    QList<View> lines;
    qsizetype start = 0;
    const qsizetype size = whole.size();
    for (qsizetype i = 0; i < size; ++i) {
        const auto c = whole[i];
        if (c != u'\r' && c != u'\n')
            continue;
        lines << View(whole.constData() + start, i - start);
        if (c == u'\r' && i + 1 < size && whole[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < size)
        lines << View(whole.constData() + start, size - start);
    return lines;
}

} // namespace

QList<QByteArrayView> splitTextLines(const QByteArray& file)
{
    return splitLines<QByteArrayView>(file);
}

QList<QStringView> splitTextLines(const QString& text)
{
    return splitLines<QStringView>(text);
}

} // namespace virel
