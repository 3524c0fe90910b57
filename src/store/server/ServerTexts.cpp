/*
 * Builds the Russian messages and result lines for copying base.mdb to a server. Fixed sentences
 * come back as they stand; those about a file pass its name through quoteForMessage before it
 * fills %1, while the reason of a failure goes in as given. Nothing here looks at the files or the
 * server: the caller picks the text that fits, and the counts come from the ServerCopyOutcome it
 * hands over.
 */
#include "store/server/ServerTexts.h"

#include "core/MessageQuote.h"
#include "store/server/ServerCopy.h"

namespace virel {

QString serverNotEmptyText()
{
    return QStringLiteral("в базе на сервере уже есть данные трафика: base.mdb переносится "
                          "только в пустую базу");
}

QString serverCountsDifferText()
{
    return QStringLiteral("после копирования записи, пары или суммы байт на сервере "
                          "разошлись с base.mdb, на сервере ничего не сохранено");
}

QString recordsCopiedUnit()
{
    return QStringLiteral("перенесено записей");
}

QStringList serverCopyLines(const ServerCopyOutcome& outcome)
{
    // Four lines come back whatever the outcome: counts of zero are printed too, and a missing
    // resume point is reported instead of left out.
    return {
        QStringLiteral("Перенесено на сервер записей ") + QString::number(outcome.records),
        QStringLiteral("Перенесено пар адрес-имя ") + QString::number(outcome.pairs),
        QStringLiteral("Сумма origsent %1, сумма termsent %2")
            .arg(outcome.sentBytes)
            .arg(outcome.receivedBytes),
        outcome.resumePoint ? QStringLiteral("Точка продолжения импорта перенесена")
                            : QStringLiteral("В base.mdb нет точки продолжения импорта, "
                                             "переносить было нечего"),
    };
}

QString noServerAddressText(const QString& file)
{
    return QStringLiteral("нет файла %1: запишите в него строку подключения к серверу "
                          "PostgreSQL (например service=virel или host=db1 dbname=virel "
                          "user=traffic); команда не выполнена")
        .arg(quoteForMessage(file));
}

QString noBaseToCopyText(const QString& file)
{
    return QStringLiteral("нет базы %1: переносить на сервер нечего; команда не выполнена")
        .arg(quoteForMessage(file));
}

QString olderBaseText(const QString& file)
{
    return QStringLiteral("база %1 записана прежней версией программы: запустите программу с "
                          "окном или с --import, они обновят ее, и повторите перенос; команда не "
                          "выполнена")
        .arg(quoteForMessage(file));
}

QString serverCopyFailedText(const QString& reason)
{
    // One arg call fills the text, so a "%1" inside the reason itself stays as written.
    return QStringLiteral("перенос на сервер не выполнен, база на сервере и base.mdb остались "
                          "как были: %1")
        .arg(reason);
}

} // namespace virel
