#pragma once

#include <QString>

namespace virel {

// Why a run of address naming stopped short of what it set out to do, as a value:
// NamingTexts words it for the address-name window and the command line.
struct NamingFailure {
    enum class Kind {
        // Discovery could not read the known pairs, so it looked nothing up.
        PairsNotRead,
        // Discovery could not read the addresses of one of its passes.
        AddressesNotRead,
        // Discovery found `count` pairs it could not store; `reason` is the first cause.
        PairsNotStored,
        // Discovery's job failed with `reason`.
        DiscoveryInterrupted,
        // Discovery was stopped on request.
        DiscoveryStopped,
        // The replacement failed with `reason`; the groups before it stay.
        ReplacementFailed,
        // The replacement was stopped on request between two groups.
        ReplacementStopped,
        // The mask search found `count` names it could not store; `reason` is the first.
        NamesNotStored,
        // The mask search could not open the database, for `reason`.
        SearchNotStarted,
    };

    Kind kind = Kind::DiscoveryInterrupted;
    // The store's or the job's own words for the cause.
    QString reason;
    qsizetype count = 0;

    bool operator==(const NamingFailure&) const = default;
};

} // namespace virel
