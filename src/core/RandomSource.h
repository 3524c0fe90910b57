#pragma once

#include <QtGlobal>

namespace virel {

// Where the application draws random numbers, so that tests can script them.
class RandomSource {
public:
    virtual ~RandomSource() = default;
    // A number from 0 up to, not including, `bound` (which is at least 1).
    virtual quint32 bounded(quint32 bound) = 0;
    // Starts the sequence again from `seed`.
    virtual void seed(quint32 seed) = 0;

    // Backed by Qt's generator; shared by the user-interface thread only.
    static RandomSource& system();
};

} // namespace virel
