/*
 * Drives one COPY into the server through libpq: the constructor starts it, send() passes on text,
 * and finish() or the destructor ends it. m_open is true from a successful start until finish()
 * begins, and tells the destructor whether a copy is left to stop.
 */
#include "store/server/PgCopyIn.h"

#include "core/AppError.h"
#include "store/server/PgConnection.h"

#include <libpq-fe.h>

#include <string>
#include <utility>

namespace virel {

PgCopyIn::PgCopyIn(PgConnection& server, std::string_view copySql)
    : m_server(server)
{
    m_server.checkOpen();
    m_running = m_server.markRunning();
    pg_result* started = PQexec(m_server.handle(), std::string(copySql).c_str());
    if (!started || PQresultStatus(started) != PGRES_COPY_IN) {
        m_server.checked(started); // throws the server's reason for a failed statement
        throw AppError(QStringLiteral("not a copy into the server: %1")
                           .arg(QString::fromUtf8(copySql.data(), qsizetype(copySql.size()))));
    }
    PQclear(started);
    m_open = true;
}

PgCopyIn::~PgCopyIn()
{
    if (!m_open)
        return;
    // A non-null message makes the server fail the copy. The results must then be read until null,
    // or the connection would not take another command.
    PQputCopyEnd(m_server.handle(), "the copy was stopped");
    while (pg_result* rest = PQgetResult(m_server.handle()))
        PQclear(rest);
}

void PgCopyIn::send(const QByteArray& text)
{
    if (PQputCopyData(m_server.handle(), text.constData(), int(text.size())) != 1)
        throw AppError(QString::fromUtf8(PQerrorMessage(m_server.handle())).trimmed());
}

void PgCopyIn::finish()
{
    pg_conn* conn = m_server.handle();
    // Cleared before anything can throw, so the destructor does not end the same copy twice.
    m_open = false;
    if (PQputCopyEnd(conn, nullptr) != 1)
        throw AppError(QString::fromUtf8(PQerrorMessage(conn)).trimmed());
    // The copy's outcome, then the end of the results.
    pg_result* outcome = PQgetResult(conn);
    while (pg_result* rest = PQgetResult(conn))
        PQclear(rest);
    m_running.reset();
    m_server.checked(outcome);
}

} // namespace virel
