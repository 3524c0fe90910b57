#pragma once

#include <chrono>

namespace virel {

class PgConnection;

// The exclusion of writers on a server store: an import, a replacement of addresses, an
// archive run and the making of the tables each take it for their transaction, so two
// of them (of any desktop) never write at once. A lock of the server's own (an advisory
// lock of the transaction), so it ends with the transaction and with a connection that
// dies; readers never take it. Waits up to `wait`, then throws a busy AppError. Call it
// inside a transaction.
void takeServerWriterLock(
    PgConnection& server, std::chrono::milliseconds wait = std::chrono::seconds(60));

} // namespace virel
