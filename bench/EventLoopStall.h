#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

// How long the event loop of the thread it lives on went without turning: a timer that
// fires every few milliseconds and keeps the worst lateness it saw. A window whose
// work runs off its thread keeps this in the tens of milliseconds.
namespace virel::bench {

class EventLoopStall : public QObject {
public:
    explicit EventLoopStall(int intervalMs = 5)
        : m_intervalMs(intervalMs)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.elapsed();
            m_worstMs = std::max(m_worstMs, now - m_lastTick - m_intervalMs);
            m_lastTick = now;
        });
    }
    void start()
    {
        m_worstMs = 0;
        m_clock.start();
        m_lastTick = 0;
        m_timer.start(m_intervalMs);
    }
    // The longest the loop stood still beyond the timer's own interval, in ms.
    qint64 stop()
    {
        m_timer.stop();
        const qint64 now = m_clock.elapsed();
        return std::max(m_worstMs, now - m_lastTick - m_intervalMs);
    }

private:
    int m_intervalMs;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastTick = 0;
    qint64 m_worstMs = 0;
};

} // namespace virel::bench
