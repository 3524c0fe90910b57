#pragma once

#include "core/TrafficFields.h"

namespace virel {

// The four report kinds, by the index of their option in the report window: which
// column of a traffic record names the row and which byte count is summed.
struct ReportKind {
    Field rowColumn;
    Field summedColumn;
};

inline constexpr int kReportKindCount = 4;

constexpr ReportKind reportKind(int index)
{
    constexpr ReportKind kinds[kReportKindCount] = {
        { Field::ConnSrcIp, Field::TermSent },
        { Field::ConnSrcIp, Field::OrigSent },
        { Field::ConnDestIp, Field::TermSent },
        { Field::ConnDestIp, Field::OrigSent },
    };
    return kinds[index >= 0 && index < kReportKindCount ? index : 0];
}

constexpr bool isReportKind(int index)
{
    return index >= 0 && index < kReportKindCount;
}

} // namespace virel
