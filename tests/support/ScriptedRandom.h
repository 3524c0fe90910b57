#pragma once

#include "core/RandomSource.h"

#include <QList>

namespace virel::test {

// Hands out the scripted slots in turn (0 once they run out), and records the seeds it
// was given.
class ScriptedRandom : public RandomSource {
public:
    QList<quint32> slots;
    QList<quint32> seeds;
    quint32 bounded(quint32 bound) override
    {
        return slots.isEmpty() ? 0 : slots.takeFirst() % bound;
    }
    void seed(quint32 value) override { seeds << value; }
};

} // namespace virel::test
