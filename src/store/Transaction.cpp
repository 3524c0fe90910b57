#include "store/Transaction.h"

#include "store/Database.h"

#include <sqlite3.h>

namespace virel {

// IMMEDIATE takes the write lock at once, so a second writer fails before any work.
Transaction::Transaction(Database& database)
    : m_database(database)
{
    m_database.runScript("BEGIN IMMEDIATE");
}

Transaction::~Transaction()
{
    if (!m_open)
        return;
    sqlite3* db = m_database.handle();
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    // After a failed write (a full disk) SQLite may leave the rollback to whoever next
    // reads the file, keeping the journal hot and the file's half-written pages in place
    // meanwhile; a copy taken then would be damaged. Reading here makes it roll back now.
    sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
}

void Transaction::commit()
{
    m_database.runScript("COMMIT");
    m_open = false;
}

} // namespace virel
