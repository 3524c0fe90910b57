/*
 * Feeds mouse moves and timer ticks to the PanelSlider, which decides where the two sliding panels
 * stand and which timers should run; apply() then copies its answer to the widgets and timers.
 * Every change of the slider therefore has to be followed by apply(). The status box is outside
 * the slider and is moved directly in the event filter.
 */
#include "shell/PanelMotion.h"

#include "shell/WindowLayout.h"

#include <QMouseEvent>
#include <QWidget>

namespace virel {
namespace {

// QTimer::start() on an active timer begins its interval again. Since apply() runs after every
// tick, the 10 ms slide ticks would otherwise keep putting off the 2000 ms wait.
void run(QTimer& timer, bool running)
{
    if (running && !timer.isActive())
        timer.start();
    else if (!running && timer.isActive())
        timer.stop();
}

} // namespace

// The button panel's width is read only here: a width of 200 gives a hidden left of 10 - 200 =
// -190, and a later resize does not change that.
PanelMotion::PanelMotion(
    QWidget* window, QWidget* filterPanel, QWidget* buttonPanel, QWidget* statusBox)
    : QObject(window)
    , m_window(window)
    , m_filterPanel(filterPanel)
    , m_buttonPanel(buttonPanel)
    , m_statusBox(statusBox)
    , m_slider(buttonPanel->width())
{
    m_show.setInterval(PanelSlider::kTickMs);
    m_hide.setInterval(PanelSlider::kTickMs);
    m_wait.setInterval(PanelSlider::kWaitMs);
    connect(&m_show, &QTimer::timeout, this, &PanelMotion::showTick);
    connect(&m_hide, &QTimer::timeout, this, &PanelMotion::hideTick);
    connect(&m_wait, &QTimer::timeout, this, &PanelMotion::waitTick);

    for (QWidget* watched : { filterPanel, buttonPanel, statusBox }) {
        // Without tracking, Qt reports moves only while a mouse button is held down.
        watched->setMouseTracking(true);
        watched->installEventFilter(this);
    }
    apply();
}

bool PanelMotion::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::MouseMove)
        return false;
    // A move over a control, a label included, reaches its panel too: it does not count.
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->childAt(static_cast<QMouseEvent*>(event)->position().toPoint()))
        return false;
    if (watched == m_filterPanel && m_filterPanel->isEnabled())
        m_slider.hoverFilterPanel();
    else if (watched == m_buttonPanel && m_buttonPanel->isEnabled())
        m_slider.hoverButtonPanel();
    else if (watched == m_statusBox)
        m_statusBox->move(int(statusBoxLeftAfterTouch(m_statusBox->x(),
                              m_window->frameGeometry().width(), m_statusBox->width())),
            m_statusBox->y());
    else
        return false;
    apply();
    // The filter only watches: the widget still gets the move.
    return false;
}

void PanelMotion::armHiding()
{
    m_slider.armHiding();
    apply();
}

void PanelMotion::showTick()
{
    m_slider.showTick();
    apply();
}

void PanelMotion::hideTick()
{
    m_slider.hideTick();
    apply();
}

void PanelMotion::waitTick()
{
    m_slider.waitTick();
    apply();
}

void PanelMotion::apply()
{
    m_filterPanel->move(m_filterPanel->x(), m_slider.filterTop());
    m_buttonPanel->move(m_slider.buttonLeft(), m_buttonPanel->y());
    run(m_show, m_slider.showTimerRunning());
    run(m_hide, m_slider.hideTimerRunning());
    run(m_wait, m_slider.waitTimerRunning());
}

} // namespace virel
