#include "naming/NamesRun.h"

#include "core/BackgroundJob.h"
#include "naming/AddressReplacement.h"

namespace virel {

NamesOutcome discoverAndReplaceNames(
    Database& database, ReverseResolver& resolver, std::function<void(const QString&)> onProgress)
{
    NamesOutcome outcome;
    InlineJobControl control(std::move(onProgress));
    outcome.discovery = discoverNames(database, resolver, control);
    if (outcome.discovery.failure) {
        outcome.failure = QStringLiteral("поиск имен для IP завершен с ошибкой, замена адресов "
                                         "на имена не выполнялась: %1")
                              .arg(*outcome.discovery.failure);
        return outcome;
    }
    const ReplacementResult replaced = replaceAddresses(database, control);
    outcome.pairsReplaced = replaced.pairsReplaced;
    if (replaced.failure)
        outcome.failure
            = QStringLiteral("замена адресов на имена прервана: %1").arg(*replaced.failure);
    return outcome;
}

} // namespace virel
