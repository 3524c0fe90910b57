#include "store/Transaction.h"

#include "store/Database.h"

#include <sqlite3.h>

namespace virel {

// IMMEDIATE takes the write lock at once, so a second writer fails before any work.
Transaction::Transaction(Database& database, Start start)
    : m_database(database)
{
    m_database.renewBusyWait();
    m_database.runScript(start == Start::Immediate ? "BEGIN IMMEDIATE" : "BEGIN");
}

Transaction::~Transaction()
{
    if (m_open)
        sqlite3_exec(m_database.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::commit()
{
    m_database.runScript("COMMIT");
    m_open = false;
}

} // namespace virel
