#pragma once

struct sqlite3;

namespace virel {

// How long a connection waits, in all, for the locks of another program. SQLite's own
// time-out starts again at every lock it meets, and an import whose cache overflows
// meets one for every page it writes out while a reader holds the file: it would wait
// for as long as the reader reads. Here all the waits of one transaction share one
// allowance; once it is spent SQLite reports the file busy, and the transaction fails
// whole.
class BusyWait {
public:
    BusyWait(sqlite3* db, int allowanceMs);
    BusyWait(const BusyWait&) = delete;
    BusyWait& operator=(const BusyWait&) = delete;

    // A transaction about to begin gets the whole allowance again.
    void renew() { m_spentMs = 0; }

private:
    static int onBusy(void* self, int attempt);

    sqlite3* m_db;
    int m_allowanceMs;
    int m_spentMs = 0;
};

} // namespace virel
