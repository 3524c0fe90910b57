/*
 * Answers each lookup in two locked steps with the delay between them: the first notes the
 * question and copies the answer, the second counts the lookup as finished.
 */
#include "ScriptedResolver.h"

#include "naming/PingMe.h"

#include <QMutexLocker>

#include <thread>

namespace virel::test {

void ScriptedResolver::setName(const QString& address, const QByteArray& name)
{
    QMutexLocker lock(&m_mutex);
    m_names.insert(address, name);
}

void ScriptedResolver::setDelay(std::chrono::milliseconds delay, bool spread)
{
    QMutexLocker lock(&m_mutex);
    m_delay = delay;
    m_spread = spread;
}

std::optional<QByteArray> ScriptedResolver::officialName(std::uint32_t address)
{
    const QString dotted = PingMe::dottedText(address);
    std::chrono::milliseconds delay;
    std::optional<QByteArray> name;
    {
        QMutexLocker lock(&m_mutex);
        m_asked << dotted;
        m_mostAtOnce = qMax(m_mostAtOnce, ++m_running);
        delay = m_delay;
        // The remainder runs from 0 to 6, so a 60 ms delay becomes 0 to 60 ms in steps of 10, the
        // same each time for one address within a run.
        if (m_spread)
            delay = delay * int(qHash(dotted) % 7) / 6;
        const auto found = m_names.constFind(dotted);
        if (found != m_names.constEnd())
            name = *found;
    }
    // Sleeps with the mutex free; otherwise lookups would queue up and mostAtOnce() could not
    // exceed 1.
    if (delay.count() > 0)
        std::this_thread::sleep_for(delay);
    QMutexLocker lock(&m_mutex);
    --m_running;
    return name;
}

QStringList ScriptedResolver::asked() const
{
    QMutexLocker lock(&m_mutex);
    return m_asked;
}

int ScriptedResolver::mostAtOnce() const
{
    QMutexLocker lock(&m_mutex);
    return m_mostAtOnce;
}

} // namespace virel::test
