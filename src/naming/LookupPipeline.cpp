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
    m_dropping = true;
    m_pool.waitForDone();
}

void LookupPipeline::setMaxInFlight(int count)
{
    m_maxInFlight = qMax(1, count);
    m_pool.setMaxThreadCount(m_maxInFlight);
}

bool LookupPipeline::start(const QStringList& addresses)
{
    if (m_running)
        return false;
    m_running = true;
    m_addresses = addresses;
    m_names.assign(size_t(addresses.size()), std::nullopt);
    m_nextToLaunch = 0;
    m_nextToDeliver = 0;
    m_inFlight = 0;
    if (addresses.isEmpty())
        QMetaObject::invokeMethod(this, &LookupPipeline::deliverReady, Qt::QueuedConnection);
    else
        launchMore();
    return true;
}

void LookupPipeline::launchMore()
{
    while (m_inFlight < m_maxInFlight && m_nextToLaunch < m_addresses.size()) {
        const qsizetype index = m_nextToLaunch++;
        const QString address = m_addresses[index];
        ++m_inFlight;
        m_pool.start([this, index, address] {
            if (m_dropping)
                return;
            const QString name = PingMe::AddrToName(address, m_resolver);
            // Queued to this object: a pipeline destroyed meanwhile takes the call away
            // with it, and it waits for this thread before it goes.
            QMetaObject::invokeMethod(
                this, [this, index, name] { lookedUp(index, name); }, Qt::QueuedConnection);
        });
    }
}

void LookupPipeline::lookedUp(qsizetype index, const QString& name)
{
    --m_inFlight;
    m_names[size_t(index)] = name;
    launchMore();
    deliverReady();
}

void LookupPipeline::deliverReady()
{
    const qsizetype first = m_nextToDeliver;
    QStringList names;
    while (m_nextToDeliver < m_addresses.size() && m_names[size_t(m_nextToDeliver)]) {
        names << std::move(*m_names[size_t(m_nextToDeliver)]);
        ++m_nextToDeliver;
    }
    if (!names.isEmpty())
        Q_EMIT resolved(first, names);
    if (m_nextToDeliver == m_addresses.size()) {
        m_running = false;
        m_addresses.clear();
        m_names.clear();
        Q_EMIT finished();
    }
}

} // namespace virel
