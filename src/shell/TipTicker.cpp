#include "shell/TipTicker.h"

#include "core/Clock.h"
#include "core/RandomSource.h"

#include <utility>

namespace virel {

TipTicker::TipTicker(QStringList tips, int boxWidth, std::function<int(const QString&)> measure,
    RandomSource& random, const Clock& clock)
    : m_tips(std::move(tips))
    , m_boxWidth(boxWidth)
    , m_measure(std::move(measure))
    , m_random(random)
    , m_clock(clock)
{
}

void TipTicker::newTip()
{
    // Seeded from the clock at every choice, as the ticker always has been.
    m_random.seed(quint32(m_clock.now().toMSecsSinceEpoch()));
    const auto count = quint32(m_tips.size());
    // With no tips at all the empty first slot is shown: an empty tip crosses the box.
    const quint32 slot = count > 0 ? m_random.bounded(count) : 0;
    m_text = slot < count ? m_tips[qsizetype(slot)] : QString();
    m_width = m_measure(m_text);
    m_left = m_boxWidth;
}

void TipTicker::tick()
{
    m_left -= kStep;
    if (m_left < -m_width)
        newTip();
}

} // namespace virel
