#pragma once

#include "naming/NameDiscovery.h"

#include <QString>

#include <optional>

namespace virel {

class Database;
class ReverseResolver;

// What a run of discovery and replacement did.
struct NamesOutcome {
    DiscoveryResult discovery;
    int pairsReplaced = 0;
    // Why the replacement stopped, when it did; discovery passes over its failures.
    std::optional<QString> failure;
};

// Name discovery and then the replacement, the two buttons of the address-name window
// one after the other, for a caller without a window. Runs an event loop of its own
// until both have ended, so it needs a QCoreApplication.
NamesOutcome discoverAndReplaceNames(Database& database, ReverseResolver& resolver);

} // namespace virel
