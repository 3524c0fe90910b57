#pragma once

#include "core/Clock.h"

namespace virel::test {

// A clock that stands still at the moment it was given, so dates a test derives from
// "now" (backups' names, the tip ticker's seeds) are known in advance.
class FixedClock : public Clock {
public:
    explicit FixedClock(QDateTime now)
        : m_now(std::move(now))
    {
    }
    QDateTime now() const override { return m_now; }

private:
    QDateTime m_now;
};

} // namespace virel::test
