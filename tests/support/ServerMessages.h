#pragma once

#include <QStringList>

#include <cstdio>

namespace virel {
class PgConnection;
}

namespace virel::test {

// The messages this program sends the server on one connection while this lives, as
// libpq's own trace records them: what really goes over the wire, whatever the code
// under test builds and whichever object holds the connection meanwhile.
class ServerMessages {
public:
    explicit ServerMessages(PgConnection& connection);
    ~ServerMessages();
    ServerMessages(const ServerMessages&) = delete;
    ServerMessages& operator=(const ServerMessages&) = delete;

    // Each message sent so far, as its trace line ("Parse", "Bind"...) without its length.
    QStringList sent() const;
    // The round trips so far: each waits for the server once, at a Sync (a statement
    // with bound values, a prepare, a description) or a Query (SQL text alone).
    int roundTrips() const;

private:
    PgConnection& m_connection;
    std::FILE* m_trace = nullptr;
};

} // namespace virel::test
