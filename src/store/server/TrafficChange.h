#pragma once

#include "store/server/PgConnection.h"

namespace virel {

// How a window learns that another desktop's writer (an import, a replacement, an
// archive run) changed the server store: the writer announces it in its transaction,
// and the server delivers the announcement to every listener of the same store only when
// that transaction commits, never for one rolled back.
void announceTrafficChange(PgConnection& server);

// A connection of its own that listens for those announcements. Its socket becomes
// readable when one arrives, so a window can watch it with a socket notifier instead
// of asking the server over and over.
class TrafficChangeListener {
public:
    explicit TrafficChangeListener(PgConnection connection);

    // The connection's socket, to watch for reading.
    int socket() const;
    // Whether any announcement arrived since the last call; reads what the socket holds
    // without waiting. Throws AppError when the connection broke.
    bool takeChanges();

private:
    PgConnection m_connection;
    // The store's schema: announcements of the stores in other schemas are not heard.
    QByteArray m_schema;
};

} // namespace virel
