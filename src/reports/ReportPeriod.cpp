/*
 * Turns typed text into a day, and a period's two days into the text bounds the report query
 * binds.
 */
#include "reports/ReportPeriod.h"

#include "core/DayText.h"

#include <QStringList>

namespace virel {
std::optional<QDate> parseReportDate(const QString& text)
{
    return readDayText(text);
}

QString ReportPeriod::lowerBound() const
{
    return firstMomentOf(writeStoredDay(first));
}

QString ReportPeriod::upperBound() const
{
    return lastMomentOf(writeStoredDay(last));
}

} // namespace virel
