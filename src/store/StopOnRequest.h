#pragma once

namespace virel {

class Database;
class JobControl;

// While it lives, a long statement on the connection looks at the job's stop request
// every few thousand steps of SQLite's engine and gives up once the job is asked to
// stop, so a read of millions of records ends within milliseconds instead of after its
// last row. The statement then throws AppError; the work turns that into JobStopped
// with control.checkStop(). Meant for reads, and for writes whose transaction rolls
// back whole on the failure. On a server store it does nothing yet: a statement there
// runs to its end, and the work stops at its next look at the request.
class StopOnRequest {
public:
    StopOnRequest(Database& database, const JobControl& control);
    ~StopOnRequest();
    StopOnRequest(const StopOnRequest&) = delete;
    StopOnRequest& operator=(const StopOnRequest&) = delete;

private:
    Database& m_database;
};

} // namespace virel
