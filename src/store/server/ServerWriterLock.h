#pragma once

#include <QString>

#include <chrono>

namespace virel {

class JobControl;
class PgConnection;

// How one who waits for the writer lock is kept informed and let go: `control` (when
// set) is told `waitingText` (when not empty) as its progress once the lock is found
// held, and is looked at in short steps, a stop request ending the wait at once with
// JobStopped.
struct ServerWriterWait {
    JobControl* control = nullptr;
    QString waitingText;
};

// The exclusion of writers on a server store: an import, a replacement of addresses, an
// archive run and the making of the tables each take it for their transaction, so two
// of them (of any desktop) never write at once. A lock of the server's own (an advisory
// lock of the transaction), so it ends with the transaction and with a connection that
// dies; readers never take it. While another writer holds it, tries again in short
// steps for up to `wait`, then throws a busy AppError. Call it inside a transaction.
void takeServerWriterLock(PgConnection& server,
    std::chrono::milliseconds wait = std::chrono::seconds(60), const ServerWriterWait& how = {});

} // namespace virel
