/*
 * Turns failures, counts and positions into the Russian texts the user reads. namingFailureText()
 * words the cause, and the message box texts and the command line's failure text wrap it in a
 * sentence of their own, so the wording for a kind of failure is changed in one place. The
 * functions keep no state and depend on their arguments alone.
 */
#include "naming/NamingTexts.h"

#include "naming/NamesRun.h"

namespace virel {

QString namingFailureText(const NamingFailure& failure)
{
    // There is no default branch, so a compiler that checks switches over enums can point out a
    // kind added later without a text.
    switch (failure.kind) {
    case NamingFailure::Kind::PairsNotRead:
        return QStringLiteral("пары адрес-имя не прочитаны: %1").arg(failure.reason);
    case NamingFailure::Kind::AddressesNotRead:
        return QStringLiteral("адреса для поиска имен не прочитаны: %1").arg(failure.reason);
    case NamingFailure::Kind::PairsNotStored:
        // The count goes in first and the reason last, so a percent mark followed by a digit
        // inside the reason is not taken for a place to fill. A count of 3 with the reason "disk
        // full" ends in "3 (disk full)".
        return QStringLiteral("не сохранено найденных пар адрес-имя: %1 (%2)")
            .arg(failure.count)
            .arg(failure.reason);
    case NamingFailure::Kind::DiscoveryInterrupted:
        return QStringLiteral("поиск прерван: %1").arg(failure.reason);
    case NamingFailure::Kind::DiscoveryStopped:
        return QStringLiteral("поиск остановлен");
    case NamingFailure::Kind::ReplacementFailed:
    case NamingFailure::Kind::SearchNotStarted:
        // For these two kinds the reason stands alone, without a lead-in.
        return failure.reason;
    case NamingFailure::Kind::ReplacementStopped:
        return QStringLiteral("замена остановлена");
    case NamingFailure::Kind::NamesNotStored:
        return QStringLiteral("не сохранено найденных имен: %1 (%2)")
            .arg(failure.count)
            .arg(failure.reason);
    }
    // Reached only by a value outside the enumerators; every path must return a text.
    return failure.reason;
}

QString discoveryFailedMessage(const NamingFailure& failure)
{
    return QStringLiteral("Поиск имен для IP завершен с ошибкой:\n%1")
        .arg(namingFailureText(failure));
}

QString replacementFailedMessage(const NamingFailure& failure)
{
    return QStringLiteral("Замена IP адресов на имена прервана:\n%1")
        .arg(namingFailureText(failure));
}

QString repeatSearchFailedMessage(const NamingFailure& failure)
{
    return QStringLiteral("Повторный поиск завершен с ошибкой:\n%1")
        .arg(namingFailureText(failure));
}

QString discoveryStartingText()
{
    return QStringLiteral("Поиск имен доменов для входящих соединений... Ждите");
}

QString discoveryProgressText(const QString& name, qsizetype index, qsizetype lastIndex)
{
    // All three values go in with one call, so a name containing "%2" stays as it is. Discovery
    // counts places from 0 and passes the last index, not the number of candidates: three
    // candidates run from "0 из 2" to "2 из 2", and those with a known pair leave gaps.
    return QStringLiteral("%1 %2 из %3")
        .arg(name, QString::number(index), QString::number(lastIndex));
}

QString replacementProgressText(qsizetype done, qsizetype lastIndex)
{
    return QStringLiteral("Идет замена IP адресов на имена. Выполнено: %1 из %2")
        .arg(done)
        .arg(lastIndex);
}

QString repeatSearchProgressText(qsizetype done, qsizetype total)
{
    return QStringLiteral("Выполнено %1 из %2").arg(done).arg(total);
}

QString destinationPairsAddedText(int count)
{
    return QStringLiteral("Добавлено пар для адресов назначения ") + QString::number(count);
}

QString sourcePairsAddedText(int count)
{
    return QStringLiteral("Добавлено пар для адресов источника ") + QString::number(count);
}

QString addressesReplacedText(int count)
{
    return QStringLiteral("Заменено адресов на имена ") + QString::number(count);
}

QString namesCommandFailureText(const NamesOutcome& outcome)
{
    // An empty text means success; the check also guards the dereferences below.
    if (!outcome.failure)
        return {};
    // Discovery's own failure tells which stage stopped, since outcome.failure is filled by either
    // stage.
    if (outcome.discovery.failure)
        return QStringLiteral("поиск имен для IP завершен с ошибкой, замена адресов на имена не "
                              "выполнялась: %1")
            .arg(namingFailureText(*outcome.failure));
    return QStringLiteral("замена адресов на имена прервана: %1")
        .arg(namingFailureText(*outcome.failure));
}

QString namesProgressUnit()
{
    return QStringLiteral("пар");
}

} // namespace virel
