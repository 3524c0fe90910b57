#include "archive/ArchiveDay.h"

#include <QStringList>

namespace virel {
namespace {

// Digits only: toInt() alone would take "+5" or " 5".
bool isNumber(const QString& text, int minDigits, int maxDigits)
{
    if (text.size() < minDigits || text.size() > maxDigits)
        return false;
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

} // namespace

std::optional<QDate> readArchiveDay(const QString& text)
{
    const QStringList parts = text.trimmed().split(u'.');
    if (parts.size() != 3 || !isNumber(parts[0], 1, 2) || !isNumber(parts[1], 1, 2)
        || !isNumber(parts[2], 4, 4))
        return std::nullopt;
    const QDate day(parts[2].toInt(), parts[1].toInt(), parts[0].toInt());
    if (!day.isValid())
        return std::nullopt;
    return day;
}

QString archiveDayText(QDate day)
{
    return day.toString(QStringLiteral("dd.MM.yyyy"));
}

std::string storedDateTime(QDate day, const char* timeOfDay)
{
    return day.toString(QStringLiteral("yyyy-MM-dd ")).toStdString() + timeOfDay;
}

} // namespace virel
