#pragma once

#include <QString>
#include <QStringList>

namespace virel {

struct MainSettings;

// The texts of the filter panel at the moment of a refresh, exactly as typed: nothing
// here is checked or trimmed. Box names are those of the panel's widgets.
struct TrafficFilter {
    QString fromDate; // FromDate, day.month.year
    QString toDate; // ToDate
    QString fromTime; // FromTime, hh:mm:ss
    QString toTime; // ToTime
    QString rule; // Rule: empty means any rule
    QString ipDes; // IPDes, IPSrc, PortSrc, PortDes, InterIN, InterOUT: the
    QString ipSrc; // any-value placeholder means no condition
    QString portSrc;
    QString portDes;
    QString interIn;
    QString interOut;
    int portStatus = 2; // 0 opening, 1 closing, 2 both
    QStringList sortList;

    // The filter the saved settings describe, as the panel shows it after start-up.
    static TrafficFilter fromSettings(const MainSettings& settings);
};

} // namespace virel
