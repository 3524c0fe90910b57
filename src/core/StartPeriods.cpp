/*
 * Supplies the starting days as ready text: fixed pairs for the layout periods, and pairs derived
 * from the day passed in for the others.
 */
#include "core/StartPeriods.h"

#include "core/DayText.h"

namespace virel {
namespace {

QDate firstOfMonth(QDate day)
{
    return QDate(day.year(), day.month(), 1);
}

} // namespace

StartPeriod trafficLayoutPeriod()
{
    return { QStringLiteral("26.06.2006"), QStringLiteral("27.06.2006") };
}

StartPeriod reportLayoutPeriod()
{
    return { QStringLiteral("26.06.2006"), QStringLiteral("03.07.2006") };
}

StartPeriod trafficStartPeriod(QDate today)
{
    return { writeDayText(today), writeDayText(today) };
}

StartPeriod reportStartPeriod(QDate today)
{
    return { writeDayText(firstOfMonth(today)), writeDayText(today) };
}

StartPeriod archiveStartPeriod(QDate today)
{
    const QDate thisMonth = firstOfMonth(today);
    // For 15.03.2024 this gives 01.02.2024 to 01.03.2024; in January it steps back to December of
    // the previous year.
    return { writeDayText(thisMonth.addMonths(-1)), writeDayText(thisMonth) };
}

} // namespace virel
