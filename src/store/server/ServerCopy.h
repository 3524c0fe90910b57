#pragma once

#include <cstdint>
#include <functional>

namespace virel {

class Database;
class PgConnection;

// What a copy of base.mdb into a server store moved, as both sides counted it.
struct ServerCopyOutcome {
    std::int64_t records = 0;
    std::int64_t pairs = 0;
    std::int64_t sentBytes = 0; // the sum of origsent
    std::int64_t receivedBytes = 0; // the sum of termsent
    bool resumePoint = false;
};

// Called now and then with the records copied so far.
using ServerCopyProgress = std::function<void(std::int64_t records)>;

// Copies the records, the address-name pairs and the import's resume point of `base`
// into the server store, which must be empty (its tables are made if missing), in one
// transaction of the server under the writer lock, with every key kept. Before the
// commit both sides are counted again (records, pairs, both byte sums, the resume
// point); any difference, or any failure, leaves the server as it was. `base` is only
// read, as it stands at one moment. Throws AppError with the reason.
ServerCopyOutcome copyToServer(
    Database& base, PgConnection& server, const ServerCopyProgress& progress = {});

} // namespace virel
