#include "core/DayText.h"

#include <QList>
#include <QStringView>

namespace virel {
std::optional<int> readDigits(QStringView part, int maxDigits)
{
    const QStringView digits = part.trimmed();
    if (digits.isEmpty() || digits.size() > maxDigits)
        return std::nullopt;
    int value = 0;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

QString writeDayText(QDate day)
{
    return day.toString(QStringLiteral("dd.MM.yyyy"));
}

std::optional<QDate> readDayText(const QString& text)
{
    const QList<QStringView> parts = QStringView(text).split(u'.');
    if (parts.size() < 3)
        return std::nullopt;
    const std::optional<int> day = readDigits(parts[0], 4);
    const std::optional<int> month = readDigits(parts[1], 4);
    std::optional<int> year = readDigits(parts[2], 4);
    if (!day || !month || !year)
        return std::nullopt;
    if (parts[2].trimmed().size() <= 2)
        *year += *year < 30 ? 2000 : 1900;
    if (*year < 1)
        return std::nullopt;
    const QDate date(*year, *month, *day);
    return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
}

std::optional<QTime> readTimeText(QStringView text)
{
    const QList<QStringView> parts = text.split(u':');
    if (parts.size() != 2 && parts.size() != 3)
        return std::nullopt;
    const std::optional<int> hours = readDigits(parts[0], 2);
    const std::optional<int> minutes = readDigits(parts[1], 2);
    const std::optional<int> seconds = parts.size() == 3 ? readDigits(parts[2], 2) : 0;
    if (!hours || !minutes || !seconds)
        return std::nullopt;
    const QTime time(*hours, *minutes, *seconds);
    return time.isValid() ? std::optional<QTime>(time) : std::nullopt;
}

std::optional<QDate> readDayOfDateTime(const QString& text)
{
    const QString trimmed = text.trimmed();
    const qsizetype blank = trimmed.indexOf(u' ');
    if (blank < 0)
        return readDayText(trimmed);
    if (!readTimeText(QStringView(trimmed).mid(blank + 1)))
        return std::nullopt;
    return readDayText(trimmed.left(blank));
}

} // namespace virel
