/*
 * Copies the filter part of the saved settings into a TrafficFilter, field by field and unchecked.
 * A field added to the struct keeps its default until it is copied here too.
 */
#include "browser/TrafficFilter.h"

#include "core/MainSettings.h"

namespace virel {

TrafficFilter TrafficFilter::fromSettings(const MainSettings& settings)
{
    TrafficFilter filter;
    filter.fromDate = settings.fromDate;
    filter.toDate = settings.toDate;
    filter.fromTime = settings.fromTime;
    filter.toTime = settings.toTime;
    filter.rule = settings.rule;
    filter.ipDes = settings.ipDes;
    filter.ipSrc = settings.ipSrc;
    filter.portSrc = settings.portSrc;
    filter.portDes = settings.portDes;
    filter.interIn = settings.interIn;
    filter.interOut = settings.interOut;
    filter.portStatus = settings.portStatus;
    filter.sortList = settings.sortList;
    return filter;
}

} // namespace virel
