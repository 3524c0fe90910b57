#pragma once

#include "store/Database.h"

#include <chrono>

namespace virel::test {

// While it lives, every connection opened waits only `allowance` for other programs'
// locks instead of the store's whole time out, and a server store's writer as long for
// another writer's writer lock instead of a minute, so a test of a blocked reader or
// writer takes a moment; the store's own waits come back when it goes.
class ShortBusyWait {
public:
    static constexpr std::chrono::milliseconds kAllowance { 100 };

    explicit ShortBusyWait(std::chrono::milliseconds allowance = kAllowance)
        : m_before(Database::busyAllowance())
        , m_serverBefore(Database::serverWriterAllowance())
    {
        Database::setBusyAllowance(allowance);
        Database::setServerWriterAllowance(allowance);
    }
    ~ShortBusyWait()
    {
        Database::setBusyAllowance(m_before);
        Database::setServerWriterAllowance(m_serverBefore);
    }
    ShortBusyWait(const ShortBusyWait&) = delete;
    ShortBusyWait& operator=(const ShortBusyWait&) = delete;

private:
    std::chrono::milliseconds m_before;
    std::chrono::milliseconds m_serverBefore;
};

} // namespace virel::test
