#pragma once

namespace virel {

class Database;

// One read of a store while it lives: every query of the connection sees the store as
// it stood at the first one, so queries that must agree with each other (a look at the
// summaries and the report, the totals and the grid's keys) do, whatever other
// programs write meanwhile. Within a transaction of the connection it nests in it.
class ReadTogether {
public:
    explicit ReadTogether(Database& database);
    ReadTogether(const ReadTogether&) = delete;
    ReadTogether& operator=(const ReadTogether&) = delete;
    // Ending a read cannot lose anything: a failure here is not reported.
    ~ReadTogether();

    // Begins a read that lasts as long as the connection, for a connection kept only
    // for it (the grid's).
    static void beginForGood(Database& database);

private:
    // Returns whether the read is a savepoint within a transaction.
    static bool begin(Database& database);

    Database& m_database;
    bool m_nested = false;
};

} // namespace virel
