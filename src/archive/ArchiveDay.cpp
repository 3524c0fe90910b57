#include "archive/ArchiveDay.h"

namespace virel {

QString archiveDayText(QDate day)
{
    return day.toString(QStringLiteral("dd.MM.yyyy"));
}

std::string storedDateTime(QDate day, const char* timeOfDay)
{
    return day.toString(QStringLiteral("yyyy-MM-dd ")).toStdString() + timeOfDay;
}

} // namespace virel
