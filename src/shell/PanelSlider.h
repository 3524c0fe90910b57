#pragma once

namespace virel {

// The sliding of the main window's two panels over the grid's edges, as a state machine
// the window drives with its timers' ticks and mouse moves: the filter panel at the top
// slides between top 0 and -80, the button panel at the left between left 0 and
// 10 - its width. After each call the window starts or stops its three timers to match
// showTimerRunning(), hideTimerRunning() and waitTimerRunning(), and moves the panels to
// filterTop() and buttonLeft().
class PanelSlider {
public:
    static constexpr int kStep = 2;
    static constexpr int kFilterHiddenTop = -80;
    static constexpr int kTickMs = 10;
    static constexpr int kWaitMs = 2000;

    explicit PanelSlider(int buttonPanelWidth);

    // The mouse moved over a panel's own surface (not over a control on it).
    void hoverFilterPanel() { show(m_filter); }
    void hoverButtonPanel() { show(m_buttons); }
    // The mouse moved over the grid.
    void armHiding();

    void showTick();
    void hideTick();
    void waitTick() { m_hideRunning = true; }

    int filterTop() const { return m_filter.position; }
    int buttonLeft() const { return m_buttons.position; }
    bool showTimerRunning() const { return m_showRunning; }
    bool hideTimerRunning() const { return m_hideRunning; }
    bool waitTimerRunning() const { return m_waitRunning; }
    bool filterSlidingIn() const { return m_filter.slidingIn; }

private:
    struct Panel {
        int position = 0;
        int hidden = 0;
        // Being slid into view (the panel's "ShowMe" tag).
        bool slidingIn = false;
    };

    void show(Panel& panel);
    static void stepIn(Panel& panel);
    static void stepOut(Panel& panel);

    Panel m_filter;
    Panel m_buttons;
    // Both panels stand shown at start and slide away once ticks arrive.
    bool m_showRunning = false;
    bool m_hideRunning = true;
    bool m_waitRunning = true;
};

} // namespace virel
