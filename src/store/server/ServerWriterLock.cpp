#include "store/server/ServerWriterLock.h"

#include "store/server/PgConnection.h"

#include <string>

namespace virel {

void takeServerWriterLock(PgConnection& server, std::chrono::milliseconds wait)
{
    // The lock is the store's: one per schema, so stores of several sites can share a
    // database without holding each other up.
    server.runScript(
        "SET LOCAL lock_timeout = " + std::to_string(std::max<long long>(1, wait.count())));
    server.runScript(
        "SELECT pg_advisory_xact_lock(hashtext('virel-writer'), hashtext(current_schema()))");
    server.runScript("SET LOCAL lock_timeout = DEFAULT");
}

} // namespace virel
