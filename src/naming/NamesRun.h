#pragma once

#include "naming/NameDiscovery.h"

#include <QString>

#include <functional>
#include <optional>

namespace virel {

class Database;
class ReverseResolver;

// What a run of discovery and replacement did.
struct NamesOutcome {
    DiscoveryResult discovery;
    int pairsReplaced = 0;
    // What failed: discovery that could not store all it found (the replacement does
    // not run then), or the replacement that stopped. NamingTexts words it.
    std::optional<NamingFailure> failure;
};

// Name discovery and then the replacement, the two buttons of the address-name window
// one after the other, for a caller without a window: the same work the window's jobs
// do, here on the caller's thread and connection. A discovery that failed is not
// followed by the replacement. Discovery runs an event loop of its own while its
// lookups go on, so it needs a QCoreApplication.
// Progress texts, as the address-name window's title shows them, go to `onProgress`.
NamesOutcome discoverAndReplaceNames(Database& database, ReverseResolver& resolver,
    std::function<void(const QString&)> onProgress = {});

} // namespace virel
