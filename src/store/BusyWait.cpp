#include "store/BusyWait.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>

namespace virel {

BusyWait::BusyWait(sqlite3* db, int allowanceMs)
    : m_db(db)
    , m_allowanceMs(allowanceMs)
{
    sqlite3_busy_handler(db, &BusyWait::onBusy, this);
}

int BusyWait::onBusy(void* self, int attempt)
{
    auto& wait = *static_cast<BusyWait*>(self);
    // Outside a transaction every statement is one of its own. A COMMIT counts as
    // outside while it runs, so it gets an allowance of its own: a blocked import
    // gives up within twice the allowance.
    if (attempt == 0 && sqlite3_get_autocommit(wait.m_db))
        wait.renew();
    const int left = wait.m_allowanceMs - wait.m_spentMs;
    if (left <= 0)
        return 0;
    // Short first, so a lock held for a moment costs a moment.
    static constexpr std::array<int, 6> kDelaysMs { 1, 2, 5, 10, 25, 50 };
    const int delay
        = std::min(left, kDelaysMs[std::size_t(std::min<int>(attempt, kDelaysMs.size() - 1))]);
    sqlite3_sleep(delay);
    wait.m_spentMs += delay;
    return 1;
}

} // namespace virel
