#pragma once

#include "shell/PanelSlider.h"

#include <QObject>
#include <QTimer>

class QWidget;

namespace virel {

// Moves the main window's two panels as the mouse asks: the filter panel and the button
// panel slide back into view when the mouse moves over their own surface, and away two
// seconds after it has moved over the grid; the status box jumps to the other side when
// the mouse touches it.
class PanelMotion : public QObject {
    Q_OBJECT
public:
    PanelMotion(QWidget* window, QWidget* filterPanel, QWidget* buttonPanel, QWidget* statusBox);

    const PanelSlider& slider() const { return m_slider; }
    // The mouse moved over the grid.
    void armHiding();
    // The timers' ticks, for tests that drive the sliding without waiting.
    void showTick();
    void hideTick();
    void waitTick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Starts and stops the timers and moves the panels to what the slider says.
    void apply();

    QWidget* m_window;
    QWidget* m_filterPanel;
    QWidget* m_buttonPanel;
    QWidget* m_statusBox;
    PanelSlider m_slider;
    QTimer m_show;
    QTimer m_hide;
    QTimer m_wait;
};

} // namespace virel
