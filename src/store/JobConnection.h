#pragma once

#include "store/Database.h"
#include "store/StoreLocation.h"

#include <QString>

namespace virel {

class JobControl;

// A connection of its own for a piece of long work off the window's thread. Where
// another connection holds the lock it needs (an import writing, a report reading
// while it commits), it waits for as long as that takes instead of failing after the
// usual few seconds: nobody waits for the job but its own thread. Asked to stop, the
// job gets the busy failure at once, and its open transaction rolls back whole.
// `control` must outlive the connection. On a server store the wait for the server's
// writer lock (see server/ServerWriterLock.h) stands in for the file's, and a stop
// request ends it at once as well (with JobStopped).
Database openJobConnection(const StoreLocation& store, const JobControl& control);

} // namespace virel
