/*
 * Spreads a list of addresses over pool threads and releases the names in list order. start()
 * queues the tasks, lookUp() claims indexes from the shared Work, and each answer returns as a
 * queued lookedUp() call. The lookup threads never touch m_names or m_nextToDeliver, so these need
 * no lock.
 */
#include "naming/LookupPipeline.h"

#include "naming/PingMe.h"

#include <utility>

namespace virel {

LookupPipeline::LookupPipeline(ReverseResolver& resolver, QObject* parent)
    : QObject(parent)
    , m_resolver(resolver)
{
    m_pool.setMaxThreadCount(m_maxInFlight);
}

LookupPipeline::~LookupPipeline()
{
    // m_work is null before the first run and after a finished one. The flag must be set before
    // the wait, or the threads would first work through the rest of the list.
    if (m_work)
        m_work->dropped = true;
    m_pool.waitForDone();
}

void LookupPipeline::setMaxInFlight(int count)
{
    // A run under way keeps the number of tasks start() queued, so a higher limit adds lookups
    // only from the next run on.
    m_maxInFlight = qMax(1, count);
    m_pool.setMaxThreadCount(m_maxInFlight);
}

bool LookupPipeline::start(const QStringList& addresses)
{
    if (m_running)
        return false;
    m_running = true;
    m_work = std::make_shared<Work>(addresses);
    m_names.assign(size_t(addresses.size()), std::nullopt);
    m_nextToDeliver = 0;
    if (addresses.isEmpty()) {
        // With no names to wait for, deliverReady() finds 0 == 0 and only emits finished().
        QMetaObject::invokeMethod(this, &LookupPipeline::deliverReady, Qt::QueuedConnection);
        return true;
    }
    const qsizetype threads = qMin(qsizetype(m_maxInFlight), addresses.size());
    for (qsizetype i = 0; i < threads; ++i)
        m_pool.start([this, work = m_work] { lookUp(work); });
    return true;
}

// On a lookup thread.
void LookupPipeline::lookUp(const std::shared_ptr<Work>& work)
{
    for (;;) {
        // The atomic increment gives each thread an index of its own; the counter may run past the
        // end, which the next check catches.
        const qsizetype index = work->next++;
        if (work->dropped || index >= work->addresses.size())
            return;
        const QString name = PingMe::AddrToName(work->addresses[index], m_resolver);
        // Queued to this object: a pipeline destroyed meanwhile takes the call away
        // with it, and it waits for this thread before it goes.
        QMetaObject::invokeMethod(
            this, [this, index, name] { lookedUp(index, name); }, Qt::QueuedConnection);
    }
}

void LookupPipeline::lookedUp(qsizetype index, const QString& name)
{
    m_names[size_t(index)] = name;
    deliverReady();
}

void LookupPipeline::deliverReady()
{
    const qsizetype first = m_nextToDeliver;
    const qsizetype count = qsizetype(m_names.size());
    QStringList names;
    // Stops at the first gap: if answers arrive for 0, 2, 1, the first call emits 0 alone, the
    // second nothing, the third 1 and 2 together with first = 1.
    while (m_nextToDeliver < count && m_names[size_t(m_nextToDeliver)]) {
        names << std::move(*m_names[size_t(m_nextToDeliver)]);
        ++m_nextToDeliver;
    }
    if (!names.isEmpty())
        Q_EMIT resolved(first, names);
    if (m_nextToDeliver == count) {
        // The run's state is cleared before finished() goes out, so a slot connected to it can
        // call start() again.
        m_running = false;
        m_work.reset();
        m_names.clear();
        Q_EMIT finished();
    }
}

} // namespace virel
