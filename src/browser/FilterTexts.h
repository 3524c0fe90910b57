#pragma once

#include "core/TrafficFilter.h"

#include <QString>

namespace virel {

// The label above the filter box that holds the field ("С даты:" for the first day).
QString filterCaption(FilterField field);

// What the user is told when the box of `field` holds `text`, which the query cannot
// apply: which box, what it holds and what it must hold instead.
QString filterRefusal(FilterField field, const QString& text);

} // namespace virel
