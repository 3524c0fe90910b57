#include "shell/PanelSlider.h"

namespace virel {

PanelSlider::PanelSlider(int buttonPanelWidth)
    : m_filter { 0, kFilterHiddenTop, false }
    , m_buttons { 0, 10 - buttonPanelWidth, false }
{
}

// A panel that has started to slide away always slides away completely before it can be
// called back.
void PanelSlider::show(Panel& panel)
{
    if (m_hideRunning)
        return;
    m_waitRunning = false;
    panel.slidingIn = true;
    m_showRunning = true;
}

// While a panel still slides into view, moves over the grid do not start the wait.
void PanelSlider::armHiding()
{
    if (!m_showRunning)
        m_waitRunning = true;
}

// Each test comes before the move, so a panel may pass its end by less than a step; it
// is set back exactly at the next tick.
void PanelSlider::stepIn(Panel& panel)
{
    if (!panel.slidingIn)
        return;
    if (panel.position >= 0) {
        panel.slidingIn = false;
        panel.position = 0;
    } else {
        panel.position += kStep;
    }
}

void PanelSlider::stepOut(Panel& panel)
{
    if (panel.position <= panel.hidden)
        panel.position = panel.hidden;
    else
        panel.position -= kStep;
}

void PanelSlider::showTick()
{
    stepIn(m_filter);
    stepIn(m_buttons);
    if (!m_filter.slidingIn && !m_buttons.slidingIn)
        m_showRunning = false;
}

void PanelSlider::hideTick()
{
    stepOut(m_filter);
    stepOut(m_buttons);
    if (m_filter.position == m_filter.hidden && m_buttons.position == m_buttons.hidden)
        m_hideRunning = false;
}

} // namespace virel
