#pragma once

#include "store/Database.h"

#include <chrono>

namespace virel::test {

// While it lives, every connection opened waits only `allowance` for other programs'
// locks instead of the store's whole time out, so a test of a blocked reader or writer
// takes a moment; the store's own wait comes back when it goes.
class ShortBusyWait {
public:
    static constexpr std::chrono::milliseconds kAllowance { 100 };

    explicit ShortBusyWait(std::chrono::milliseconds allowance = kAllowance)
        : m_before(Database::busyAllowance())
    {
        Database::setBusyAllowance(allowance);
    }
    ~ShortBusyWait() { Database::setBusyAllowance(m_before); }
    ShortBusyWait(const ShortBusyWait&) = delete;
    ShortBusyWait& operator=(const ShortBusyWait&) = delete;

private:
    std::chrono::milliseconds m_before;
};

} // namespace virel::test
