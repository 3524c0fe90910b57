#include "shell/ServerChangeWatch.h"

#include <exception>

namespace virel {

ServerChangeWatch::ServerChangeWatch(const QString& serverAddress, QObject* parent)
    : QObject(parent)
    , m_listener(PgConnection::connect(serverAddress))
    , m_notifier(std::make_unique<QSocketNotifier>(m_listener.socket(), QSocketNotifier::Read))
{
    connect(
        m_notifier.get(), &QSocketNotifier::activated, this, &ServerChangeWatch::readAnnouncements);
}

void ServerChangeWatch::readAnnouncements()
{
    try {
        if (m_listener.takeChanges())
            ++m_changes;
    } catch (const std::exception&) {
        // The connection broke: its socket would stay readable for ever. The window
        // still refreshes by hand and after its own work.
        m_notifier->setEnabled(false);
    }
}

} // namespace virel
