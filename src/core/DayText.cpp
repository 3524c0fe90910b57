/*
 * Converts days and times between the text a user types, the text the records store and the text
 * shown. Typed text is split at its separators, each part goes through readDigits(), and QDate or
 * QTime then decides whether the numbers are a real day or time. Stored days are parsed strictly
 * by their format, and the functions for showing them hand back unchanged what does not fit.
 */
#include "core/DayText.h"

#include <QList>
#include <QStringView>

namespace virel {
std::optional<int> readDigits(QStringView part, int maxDigits)
{
    // Blanks don't count towards the limit, so " 07 " passes as two digits. The limits used here,
    // 2 and 4, also keep the value at 9999 or less, far from overflowing.
    const QStringView digits = part.trimmed();
    if (digits.isEmpty() || digits.size() > maxDigits)
        return std::nullopt;
    int value = 0;
    for (const QChar c : digits) {
        // Only ASCII digits pass, so a sign is refused and the subtraction below gives 0 to 9.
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

QString writeStoredDay(QDate day)
{
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

QString writeStoredTime(QTime time)
{
    return time.toString(QStringLiteral("HH:mm:ss"));
}

QString firstMomentOf(const QString& storedDay)
{
    return storedDay + QStringLiteral(" 00:00:00");
}

QString lastMomentOf(const QString& storedDay)
{
    return storedDay + QStringLiteral(" 23:59:59");
}

std::optional<QDate> readStoredDay(const QString& text)
{
    const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
}

QString shownStoredDay(const QString& day)
{
    const std::optional<QDate> date = readStoredDay(day);
    return date ? writeDayText(*date) : day;
}

// Rearranged rather than read as a date: the grid shows every date it paints, and a
// time that is no real time is shown as it is.
QString shownStoredDateTime(const QString& stored)
{
    if (stored.size() != 19 || stored[4] != u'-' || stored[7] != u'-' || stored[10] != u' ')
        return stored;
    // The part from position 10 on begins with the blank, so the time follows without another
    // separator.
    return stored.mid(8, 2) + u'.' + stored.mid(5, 2) + u'.' + stored.left(4) + stored.mid(10);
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
    // The length of the text decides, not its value: "29" becomes 2029 and "30" becomes 1930,
    // while "0029" stays the year 29.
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
    // Without a third part the seconds are 0: "12:00" reads as 12:00:00.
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
    // Cutting at the first blank is enough even when several follow, as readDigits() trims the
    // hours.
    if (!readTimeText(QStringView(trimmed).mid(blank + 1)))
        return std::nullopt;
    return readDayText(trimmed.left(blank));
}

} // namespace virel
