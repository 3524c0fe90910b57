#pragma once

#include <QObject>
#include <QSize>

class QWidget;

namespace virel {

// Gives a top-level window its designed size as the outer size, frame and title bar
// included. Qt sizes a window without its frame, which the window system adds only once
// the window is shown: so the size is fitted the first time the window stands in its
// normal state with a frame (shown so, or restored from maximised), and never again, so
// that a size the user gives the window is kept.
class OuterSize : public QObject {
public:
    OuterSize(QWidget* window, QSize outer);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fit();

    QWidget* m_window;
    QSize m_outer;
    bool m_fitted = false;
};

} // namespace virel
