#pragma once

#include <QDate>
#include <QString>

namespace virel {

// The days the date boxes of the main window, the report window and the archive panel
// start on, all kept here so that the windows, their settings files and the tests agree.

// A period as its two date boxes show it, day.month.year.
struct StartPeriod {
    QString fromDate;
    QString toDate;
};

// Settings built in code, before any file is read, hold the days the windows were
// laid out with.
StartPeriod trafficLayoutPeriod(); // 26.06.2006 to 27.06.2006
StartPeriod reportLayoutPeriod(); // 26.06.2006 to 03.07.2006

// A settings file that does not give the days: the filter shows the whole of today...
StartPeriod trafficStartPeriod(QDate today);
// ...and the report window the month so far.
StartPeriod reportStartPeriod(QDate today);
// The archive panel is not kept in any file: it starts at every start with last month,
// the one to summarise, up to this month's first day.
StartPeriod archiveStartPeriod(QDate today);

} // namespace virel
