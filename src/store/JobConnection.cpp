#include "store/JobConnection.h"

#include "core/BackgroundJob.h"

#include <QThread>

#include <sqlite3.h>

namespace virel {
namespace {

// SQLite calls this each time a lock it needs is held elsewhere: 1 tries again, 0
// gives up with SQLITE_BUSY.
int waitUnlessStopped(void* control, int attempts)
{
    if (static_cast<const JobControl*>(control)->stopRequested())
        return 0;
    QThread::msleep(attempts < 10 ? 1 : 10);
    return 1;
}

} // namespace

Database openJobConnection(const StoreLocation& store, const JobControl& control)
{
    Database database = Database::connect(store);
    // A server's writer lock is waited for in steps that look at the stop request (and
    // give no text, so the job's progress is left alone).
    database.setWriterWait(const_cast<JobControl*>(&control));
    if (database.isServer())
        return database;
    sqlite3_busy_handler(database.handle(), waitUnlessStopped, const_cast<JobControl*>(&control));
    return database;
}

} // namespace virel
