#pragma once

#include "store/server/PgConnection.h"

#include <QString>

namespace virel::test {

// A connection to the test server that VIREL_TEST_POSTGRES names, working in a schema
// of its own that is dropped at the end, with the archive's backup schemas named after
// it, so tests never see each other's tables.
// isOpen() is false when no test server is named: the test then skips.
class ScratchServer {
public:
    ScratchServer();
    ~ScratchServer();
    ScratchServer(const ScratchServer&) = delete;
    ScratchServer& operator=(const ScratchServer&) = delete;

    bool isOpen() const { return m_connection.isOpen(); }
    PgConnection& connection() { return m_connection; }
    // The connection string of the test server with this schema as the search path,
    // for a second connection (another process) to the same tables.
    QString address() const;

private:
    PgConnection m_connection;
    QString m_server;
    QString m_schema;
};

} // namespace virel::test
