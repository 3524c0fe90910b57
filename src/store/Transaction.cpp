#include "store/Transaction.h"

#include "store/Database.h"
#include "store/server/ServerWriterLock.h"

#include <sqlite3.h>

namespace virel {

// IMMEDIATE takes the write lock at once, so a second writer fails before any work.
Transaction::Transaction(Database& database, Start start)
    : m_database(database)
{
    m_database.renewBusyWait();
    if (!m_database.isServer()) {
        m_database.runScript(start == Start::Immediate ? "BEGIN IMMEDIATE" : "BEGIN");
        return;
    }
    m_database.runScript("BEGIN");
    if (start == Start::Immediate) {
        try {
            takeServerWriterLock(m_database.serverConnection());
        } catch (...) {
            rollBack();
            throw;
        }
    }
}

Transaction::~Transaction()
{
    if (m_open)
        rollBack();
}

void Transaction::rollBack()
{
    m_open = false;
    if (!m_database.isServer()) {
        sqlite3_exec(m_database.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        return;
    }
    try {
        if (m_database.isOpen())
            m_database.runScript("ROLLBACK");
    } catch (...) {
        // A connection that failed takes its transaction with it on the server.
    }
}

void Transaction::commit()
{
    m_database.runScript("COMMIT");
    m_open = false;
}

} // namespace virel
