#include "store/server/TrafficChange.h"

#include "core/AppError.h"

#include <libpq-fe.h>

namespace virel {

namespace {
constexpr const char* kChannel = "virel_traffic";
} // namespace

void announceTrafficChange(PgConnection& server)
{
    // The store's schema rides along: stores of several sites may share one database, and
    // a window hears only its own store's changes.
    server.run("SELECT pg_notify($1, current_schema())", { QString::fromLatin1(kChannel) });
}

TrafficChangeListener::TrafficChangeListener(PgConnection connection)
    : m_connection(std::move(connection))
    , m_schema(m_connection.run("SELECT current_schema()").textAt(0, 0).toUtf8())
{
    m_connection.runScript(std::string("LISTEN ") + kChannel);
}

int TrafficChangeListener::socket() const
{
    return PQsocket(m_connection.handle());
}

bool TrafficChangeListener::takeChanges()
{
    pg_conn* conn = m_connection.handle();
    if (!conn || PQconsumeInput(conn) != 1)
        throw AppError(QString::fromUtf8(conn ? PQerrorMessage(conn) : "no connection").trimmed());
    bool changed = false;
    while (PGnotify* notice = PQnotifies(conn)) {
        changed = changed || m_schema == notice->extra;
        PQfreemem(notice);
    }
    return changed;
}

} // namespace virel
