/*
 * Sends BEGIN only on an idle connection, and only then sends COMMIT or ROLLBACK; inside another
 * transaction it sends nothing.
 */
#include "store/server/PgTransaction.h"

#include "store/server/PgConnection.h"

#include <libpq-fe.h>

namespace virel {

PgTransaction::PgTransaction(PgConnection& server)
    : m_server(server)
{
    m_own = server.isOpen() && PQtransactionStatus(server.handle()) == PQTRANS_IDLE;
    if (m_own)
        m_server.runScript("BEGIN");
}

PgTransaction::~PgTransaction()
{
    if (!m_own || m_done || !m_server.isOpen())
        return;
    try {
        m_server.runScript("ROLLBACK");
    } catch (...) {
        // The server rolls back by itself when the connection ends.
    }
}

void PgTransaction::commit()
{
    if (m_own && !m_done)
        m_server.runScript("COMMIT");
    // Reached only if COMMIT did not throw; otherwise the destructor still tries ROLLBACK.
    m_done = true;
}

} // namespace virel
