#pragma once

#include <QString>
#include <QStringList>

namespace virel {

inline constexpr int kTipSlots = 101;

// The usage tips of tip.txt, one per line, in file order; an empty line is an empty
// tip. Only the first 101 lines are read; a missing file gives no tips.
QStringList loadTips(const QString& path);

} // namespace virel
