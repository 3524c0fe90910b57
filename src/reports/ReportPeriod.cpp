#include "reports/ReportPeriod.h"

#include "core/DayText.h"

#include <QStringList>

namespace virel {
namespace {

QString dayText(const QDate& day)
{
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

std::optional<QDate> parseReportDate(const QString& text)
{
    return readDayText(text);
}

QString ReportPeriod::lowerBound() const
{
    return dayText(first) + QStringLiteral(" 00:00:00");
}

QString ReportPeriod::upperBound() const
{
    return dayText(last) + QStringLiteral(" 23:59:59");
}

} // namespace virel
