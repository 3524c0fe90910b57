/*
 * Cuts text from outside to a bounded quote and masks its control characters, after the cut.
 */
#include "core/MessageQuote.h"

namespace virel {
namespace {

QString printable(QStringView text)
{
    QString shown = text.toString();
    for (QChar& c : shown)
        if (c.category() == QChar::Other_Control)
            c = u'?';
    return shown;
}

} // namespace

QString quoteForMessage(QStringView text)
{
    if (text.size() <= kQuoteLimit)
        return printable(text);
    // With a limit of 200, the tail gets 99 and the head 100, leaving one for the ellipsis.
    qsizetype tail = (kQuoteLimit - 1) / 2;
    qsizetype head = kQuoteLimit - 1 - tail;
    // A cut never splits a character of two UTF-16 units.
    if (text[head - 1].isHighSurrogate())
        --head;
    if (text[text.size() - tail].isLowSurrogate())
        --tail;
    return printable(text.first(head)) + u'…' + printable(text.last(tail));
}

} // namespace virel
