#include "store/Transaction.h"

#include "core/AppError.h"
#include "store/Database.h"
#include "store/server/PgConnection.h"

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
    // The server takes a BEGIN inside a transaction with a warning only, and the inner
    // commit would then commit the outer transaction: refused here, as SQLite does.
    if (m_database.serverConnection().inTransaction()) {
        m_open = false;
        throw AppError(QStringLiteral("cannot start a transaction within a transaction"));
    }
    m_database.runScript("BEGIN");
    if (start == Start::Immediate) {
        try {
            m_database.takeServerWriterLock();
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
