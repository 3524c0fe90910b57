#include "store/server/ServerWriterLock.h"

#include "core/AppError.h"
#include "core/BackgroundJob.h"
#include "store/server/PgConnection.h"

#include <QThread>

#include <algorithm>
#include <array>

namespace virel {
namespace {

bool tryWriterLock(PgConnection& server)
{
    // The lock is the store's: one per schema, so stores of several sites can share a
    // database without holding each other up.
    return server
        .run("SELECT pg_try_advisory_xact_lock(hashtext('virel-writer'), "
             "hashtext(current_schema()))")
        .isTrueAt(0, 0);
}

} // namespace

void takeServerWriterLock(
    PgConnection& server, std::chrono::milliseconds wait, const ServerWriterWait& how)
{
    if (tryWriterLock(server))
        return;
    if (how.control && !how.waitingText.isEmpty())
        how.control->progress(how.waitingText);
    // Tried again instead of waited for in the server, so that a stop request is seen
    // at once: short steps first, so a lock held for a moment costs a moment.
    static constexpr std::array<int, 6> kStepsMs { 1, 5, 10, 25, 50, 100 };
    using Clock = std::chrono::steady_clock;
    const Clock::time_point giveUp = Clock::now() + wait;
    for (std::size_t step = 0;; step = std::min(step + 1, kStepsMs.size() - 1)) {
        if (how.control)
            how.control->checkStop();
        if (Clock::now() >= giveUp)
            throw AppError(QStringLiteral("другая программа пишет в базу"), AppError::Cause::Busy);
        QThread::msleep(kStepsMs[step]);
        if (tryWriterLock(server))
            return;
    }
}

} // namespace virel
