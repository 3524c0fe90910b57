#pragma once

#include <QString>
#include <QStringView>

namespace virel {

// A file path, a line or an argument from outside as a message quotes it: cut in its
// middle to at most kQuoteLimit characters, keeping its start and its end (a path's
// folder and its file name), with "…" where the cut is, and each control character
// shown as "?" so that the message stays the one line a console reader expects.
inline constexpr qsizetype kQuoteLimit = 200;

QString quoteForMessage(QStringView text);

} // namespace virel
