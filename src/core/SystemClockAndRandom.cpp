/*
 * Provides the process-wide clock and random source behind the two abstract interfaces, each built
 * on the first call to its accessor.
 */
#include "core/Clock.h"
#include "core/RandomSource.h"

#include <QRandomGenerator>

namespace virel {
namespace {

class SystemClock : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

class SystemRandom : public RandomSource {
public:
    quint32 bounded(quint32 bound) override { return m_generator.bounded(bound); }
    void seed(quint32 seed) override { m_generator.seed(seed); }

private:
    // Starts from a system-provided seed, so runs differ until seed() fixes the sequence.
    QRandomGenerator m_generator { QRandomGenerator::securelySeeded() };
};

} // namespace

const Clock& Clock::system()
{
    static const SystemClock clock;
    return clock;
}

RandomSource& RandomSource::system()
{
    static SystemRandom random;
    return random;
}

} // namespace virel
