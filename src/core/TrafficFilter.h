#pragma once

#include "core/StartPeriods.h"
#include "core/TrafficFields.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace virel {

// The typed boxes of the filter, by what each one holds, in the order vl.ini keeps them.
enum class FilterField {
    FromDate, // day.month.year
    ToDate,
    FromTime, // hh:mm:ss
    ToTime,
    Rule, // empty means any rule
    IpDes, // IpDes to InterOut: the any-value placeholder means no condition
    IpSrc,
    PortSrc,
    PortDes,
    InterIn,
    InterOut,
};

inline constexpr FilterField kFilterFields[]
    = { FilterField::FromDate, FilterField::ToDate, FilterField::FromTime, FilterField::ToTime,
          FilterField::Rule, FilterField::IpDes, FilterField::IpSrc, FilterField::PortSrc,
          FilterField::PortDes, FilterField::InterIn, FilterField::InterOut };

// The filter above the traffic grid, as vl.ini keeps it and as the panel's boxes hold it
// at the moment of a refresh, exactly as typed: nothing here is checked or trimmed. A
// filter built in code is the one the panel shows before any file is read.
struct TrafficFilter {
    QString fromDate = trafficLayoutPeriod().fromDate;
    QString toDate = trafficLayoutPeriod().toDate;
    QString fromTime = QStringLiteral("00:00:00");
    QString toTime = QStringLiteral("23:59:59");
    QString rule;
    QString ipDes;
    QString ipSrc;
    QString portSrc = anyValue();
    QString portDes = anyValue();
    QString interIn = anyValue();
    QString interOut = anyValue();
    int portStatus = 2; // 0 opening, 1 closing, 2 both
    QStringList sortList;

    // The member that holds the field's text.
    QString& text(FilterField field);
    const QString& text(FilterField field) const;

    // The text of a filter box that sets no condition.
    static QString anyValue() { return QStringLiteral("--Любой--"); }

    bool operator==(const TrafficFilter&) const = default;
};

// The field an entry of the sort list names: its column name in any letter case
// ("ConnSrcIp"); nothing for an entry that names no field, which sorts by nothing.
std::optional<Field> sortField(const QString& entry);

} // namespace virel
