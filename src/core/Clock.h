#pragma once

#include <QDateTime>

namespace virel {

// Where the application reads the current time, so that tests can set it.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;

    // The computer's own clock.
    static const Clock& system();
};

} // namespace virel
