#include "widgets/OuterSize.h"

#include <QEvent>
#include <QWidget>

namespace virel {

OuterSize::OuterSize(QWidget* window, QSize outer)
    : QObject(window)
    , m_window(window)
    , m_outer(outer)
{
    // Until the frame is known the inner size is the best guess.
    m_window->resize(outer);
    m_window->installEventFilter(this);
}

bool OuterSize::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && !m_fitted) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::WindowStateChange:
        case QEvent::Move:
            fit();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void OuterSize::fit()
{
    if (!m_window->isVisible() || m_window->windowState() != Qt::WindowNoState)
        return;
    const QSize frame = m_window->frameGeometry().size() - m_window->size();
    // No frame yet: the window system has not put one round the window. (A frame may
    // have no width at the sides, only a title bar.)
    if (frame.isNull())
        return;
    m_fitted = true;
    m_window->resize(m_outer - frame);
}

} // namespace virel
