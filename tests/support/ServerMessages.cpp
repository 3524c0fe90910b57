/*
 * Captures libpq's protocol trace of one connection in a temporary file and turns it into message
 * lines. Tracing runs from constructor to destructor, and sent() parses the whole file anew at
 * each call.
 */
#include "ServerMessages.h"

#include "store/server/PgConnection.h"

#include <libpq-fe.h>

#include <QByteArray>

namespace virel::test {

ServerMessages::ServerMessages(PgConnection& connection)
    : m_connection(connection)
    , m_trace(std::tmpfile())
{
    if (m_trace && connection.handle()) {
        PQtrace(connection.handle(), m_trace);
        // A timestamp would be the first field of each line and push the direction letter out of
        // fields[0].
        PQsetTraceFlags(connection.handle(), PQTRACE_SUPPRESS_TIMESTAMPS);
    }
}

ServerMessages::~ServerMessages()
{
    // Tracing stops before the file closes, or libpq would go on writing to a closed stream.
    if (m_connection.handle())
        PQuntrace(m_connection.handle());
    if (m_trace)
        std::fclose(m_trace);
}

QStringList ServerMessages::sent() const
{
    QStringList messages;
    if (!m_trace)
        return messages;
    std::fflush(m_trace);
    const long end = std::ftell(m_trace);
    std::rewind(m_trace);
    QByteArray text(end, '\0');
    const std::size_t read = std::fread(text.data(), 1, std::size_t(end), m_trace);
    // Back to the end, so that libpq appends; C also requires a seek between reading and writing.
    std::fseek(m_trace, end, SEEK_SET);
    text.truncate(qsizetype(read));
    // "F\t<length>\t<message> ...": F for what the frontend (this program) sent.
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() >= 3 && fields[0] == "F")
            messages << QString::fromUtf8(fields.mid(2).join('\t'));
    }
    return messages;
}

int ServerMessages::roundTrips() const
{
    int trips = 0;
    for (const QString& message : sent())
        trips += message.startsWith(QLatin1String("Sync"))
            || message.startsWith(QLatin1String("Query"));
    return trips;
}

} // namespace virel::test
