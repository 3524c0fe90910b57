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
    return writeStoredDay(first) + QStringLiteral(" 00:00:00");
}

QString ReportPeriod::upperBound() const
{
    return writeStoredDay(last) + QStringLiteral(" 23:59:59");
}

} // namespace virel
