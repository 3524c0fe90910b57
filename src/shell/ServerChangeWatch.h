#pragma once

#include "store/server/TrafficChange.h"

#include <QObject>
#include <QSocketNotifier>

#include <cstdint>
#include <memory>

namespace virel {

// Counts the changes other desktops' writers announce on a server store (see
// server/TrafficChange.h), on a connection of its own whose socket the event loop
// watches, so the window learns of a commit without asking the server over and over.
// The count plays the part a database file's data version plays for the window: a
// new value means there is something new to show.
class ServerChangeWatch : public QObject {
    Q_OBJECT
public:
    // Throws AppError when the server cannot be reached.
    explicit ServerChangeWatch(const QString& serverAddress, QObject* parent = nullptr);

    std::int64_t changes() const { return m_changes; }

private:
    void readAnnouncements();

    TrafficChangeListener m_listener;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::int64_t m_changes = 0;
};

} // namespace virel
