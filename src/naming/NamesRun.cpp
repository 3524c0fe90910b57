/*
 * Runs discovery and then replacement on the caller's thread, with one InlineJobControl carrying
 * the progress of both.
 */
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
    // Pairs discovery did store stay counted in outcome.discovery, while pairsReplaced keeps its
    // 0.
    if (outcome.discovery.failure) {
        outcome.failure = outcome.discovery.failure;
        return outcome;
    }
    const ReplacementResult replaced = replaceAddresses(database, control);
    outcome.pairsReplaced = replaced.pairsReplaced;
    outcome.failure = replaced.failure;
    return outcome;
}

} // namespace virel
