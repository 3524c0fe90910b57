#pragma once

#include <memory>

namespace virel {

class Database;
class JobControl;

// While it lives, a long statement on the connection gives up soon after the job is
// asked to stop, so a read of millions of records ends within milliseconds instead of
// after its last row. In a database file the statement looks at the job's stop request
// every few thousand steps of SQLite's engine; on a server a watch of its own looks at
// it every few milliseconds and has the server cancel the statement then running (and
// any begun later while this lives). The statement then throws AppError; the work turns
// that into JobStopped with control.checkStop(). Meant for reads, and for writes whose
// transaction rolls back whole on the failure: on a server the failed transaction
// refuses everything but its end, and the rollback that ends it is best run after this
// is gone.
class StopOnRequest {
public:
    StopOnRequest(Database& database, const JobControl& control);
    ~StopOnRequest();
    StopOnRequest(const StopOnRequest&) = delete;
    StopOnRequest& operator=(const StopOnRequest&) = delete;

private:
    class ServerWatch;

    Database& m_database;
    std::unique_ptr<ServerWatch> m_serverWatch;
};

} // namespace virel
