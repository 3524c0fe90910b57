#include "store/ReadTogether.h"

#include "store/Database.h"
#include "store/server/PgConnection.h"

#include <exception>

namespace virel {

// A file's reads agree within any transaction; a savepoint begins one where there is
// none and nests where there is. A server's reads agree only in a transaction of
// repeatable read, which a savepoint cannot make.
bool ReadTogether::begin(Database& database)
{
    if (database.isServer() && !database.serverConnection().inTransaction()) {
        database.runScript("BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY");
        return false;
    }
    database.runScript("SAVEPOINT virel_read");
    return true;
}

ReadTogether::ReadTogether(Database& database)
    : m_database(database)
    , m_nested(begin(database))
{
}

ReadTogether::~ReadTogether()
{
    end(m_database, m_nested);
}

void ReadTogether::end(Database& database, bool nested)
{
    try {
        database.runScript(nested ? "RELEASE SAVEPOINT virel_read" : "COMMIT");
    } catch (const std::exception&) {
    }
}

ReadTogether::Span ReadTogether::spanFor(Database& database)
{
    if (database.isServer())
        return Span::Brief;
    return database.isWriteAhead() ? Span::Lasting : Span::None;
}

} // namespace virel
