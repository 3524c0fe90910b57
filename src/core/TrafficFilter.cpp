/*
 * Maps filter fields to their members and sort entries to traffic columns.
 */
#include "core/TrafficFilter.h"

#include <utility>

namespace virel {

QString& TrafficFilter::text(FilterField field)
{
    // Both overloads share one switch; casting const away is allowed because this overload is
    // called on a filter that is not const.
    return const_cast<QString&>(std::as_const(*this).text(field));
}

const QString& TrafficFilter::text(FilterField field) const
{
    switch (field) {
    case FilterField::FromDate:
        return fromDate;
    case FilterField::ToDate:
        return toDate;
    case FilterField::FromTime:
        return fromTime;
    case FilterField::ToTime:
        return toTime;
    case FilterField::Rule:
        return rule;
    case FilterField::IpDes:
        return ipDes;
    case FilterField::IpSrc:
        return ipSrc;
    case FilterField::PortSrc:
        return portSrc;
    case FilterField::PortDes:
        return portDes;
    case FilterField::InterIn:
        return interIn;
    case FilterField::InterOut:
        // Leaves the switch for the return below it, so the function returns a member on each
        // path.
        break;
    }
    return interOut;
}

std::optional<Field> sortField(const QString& entry)
{
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        // The names stand in enum order, so the position is the field: "ConnSrcIp" matches at 3.
        const std::string_view name = kFieldNames[i];
        if (entry.compare(QLatin1String(name.data(), qsizetype(name.size())), Qt::CaseInsensitive)
            == 0)
            return Field(i);
    }
    return std::nullopt;
}

} // namespace virel
