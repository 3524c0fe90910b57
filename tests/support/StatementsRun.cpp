/*
 * Collects the SQL of statements through a process-wide SQLite auto-extension, which installs a
 * trace callback on each connection as it opens. Connections that were open earlier are not
 * traced. Those opened meanwhile keep the callback after the collector has gone; it then finds
 * `caught` null and drops the text.
 */
#include "StatementsRun.h"

#include <QMutex>
#include <QMutexLocker>

#include <sqlite3.h>

namespace virel::test {
namespace {

QMutex lock;
QStringList* caught = nullptr;

int onStatement(unsigned, void*, void* statement, void*)
{
    char* sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(statement));
    if (!sql)
        return 0;
    {
        const QMutexLocker locker(&lock);
        if (caught)
            *caught << QString::fromUtf8(sql);
    }
    sqlite3_free(sql);
    return 0;
}

// Run by SQLite for each connection it opens.
int traceConnection(sqlite3* db, char**, const sqlite3_api_routines*)
{
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, onStatement, nullptr);
    return SQLITE_OK;
}

QStringList& statements()
{
    static QStringList list;
    return list;
}

} // namespace

StatementsRun::StatementsRun()
{
    const QMutexLocker locker(&lock);
    // The list is static and still holds the statements of the previous collector.
    statements().clear();
    caught = &statements();
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(traceConnection));
}

StatementsRun::~StatementsRun()
{
    sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(traceConnection));
    const QMutexLocker locker(&lock);
    caught = nullptr;
}

QStringList StatementsRun::texts() const
{
    const QMutexLocker locker(&lock);
    // Copied under the lock, as other threads may still be adding to the list.
    return statements();
}

} // namespace virel::test
