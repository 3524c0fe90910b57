/*
 * Words the messages about the traffic store that the program shows to its user. Most are fixed
 * sentences with a path, reason or number put in; the check's report is put together line by line
 * from a StoreCheckResult. The functions keep no state and touch no database.
 */
#include "store/StoreTexts.h"

#include "core/DayText.h"
#include "core/MessageQuote.h"
#include "store/StoreCheck.h"

namespace virel {

QString databaseNotOpenedText(const QString& path, const QString& reason)
{
    // Both values go in through one arg() call, so a "%2" that happens to stand in the path is not
    // replaced by the reason.
    return QStringLiteral("Не удалось открыть базу данных %1:\n%2")
        .arg(quoteForMessage(path), reason);
}

QString databaseNotReadText(const QString& path, const QString& reason)
{
    return QStringLiteral("Не удалось прочитать базу данных %1:\n%2")
        .arg(quoteForMessage(path), reason);
}

QStringList storeCheckLines(const StoreCheckResult& result)
{
    QStringList lines;
    for (const QString& line : result.damage)
        lines << QStringLiteral("База повреждена: ") + line;
    // On damage the check stopped early and the other fields still hold their defaults, which
    // would read as "all is well" below.
    if (!result.damage.isEmpty())
        return lines << QStringLiteral("Сводки по дням не проверены: база повреждена");
    lines << QStringLiteral("Целостность базы: ok");
    if (result.summariesRemade)
        lines << QStringLiteral("Сводки по дням были изменены другой программой и построены "
                                "заново");
    if (result.irregularListRemade)
        lines << QStringLiteral("Список записей, не вошедших в сводки, расходился с записями и "
                                "составлен заново");
    for (const QString& day : result.rebuiltDays)
        lines << QStringLiteral("Сводки за %1 расходились с записями и построены заново")
                     .arg(shownStoredDay(day));
    if (result.allWasRight())
        lines << QStringLiteral("Сводки по дням совпадают с записями");
    // Irregular records do not count against allWasRight(), so this line can follow the one saying
    // that the summaries agree.
    if (result.irregularRecords > 0)
        lines << QStringLiteral("Записей, записанных другой программой в своем виде и не "
                                "вошедших в сводки (отчеты за их дни читают сами записи): ")
                + QString::number(result.irregularRecords);
    return lines;
}

QString notOnServerText()
{
    return QStringLiteral("Проверка --check проверяет файл base.mdb, а записи хранятся на "
                          "сервере PostgreSQL, который называет database.ini: свои таблицы "
                          "сервер проверяет сам; база base.mdb не затронута.");
}

QString otherWriterWaitText()
{
    return QStringLiteral("Ждите: в базу пишет другая команда "
                          "(импорт по расписанию или замена адресов)...");
}

QString byteSumTooLargeText()
{
    return QStringLiteral("Сумма байтов не помещается в 64-битное целое: в базе есть записи с "
                          "неправдоподобно большим числом байтов, записанные другой программой");
}

QString numberTooLargeText(const QString& number)
{
    // The number stays text throughout, since no 64-bit integer could carry it here.
    return QStringLiteral("Число %1 из базы данных не помещается в 64-битное целое").arg(number);
}

} // namespace virel
