#pragma once

#include "core/TrafficFilter.h"

// The main window's default filter over whole days `fromDate` to `toDate` ("dd.MM.yyyy"),
// with no other condition: the refresh the benchmarks time.
namespace virel::bench {

inline TrafficFilter periodFilter(const QString& fromDate, const QString& toDate)
{
    TrafficFilter filter;
    filter.fromDate = fromDate;
    filter.toDate = toDate;
    filter.fromTime = QStringLiteral("00:00:00");
    filter.toTime = QStringLiteral("23:59:59");
    filter.ipDes = TrafficFilter::anyValue();
    filter.ipSrc = TrafficFilter::anyValue();
    filter.rule.clear();
    return filter;
}

} // namespace virel::bench
