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

    // How long a connection kept for reading (the grid's) may hold one read open:
    // - Lasting: a file in write-ahead logging, where a read holds no writer up;
    // - None: a file without it, where an open read would keep writers out;
    // - Brief: a server, only while a refresh reads, since an open transaction there
    //   holds the tables against a writer that adds a month's partition.
    enum class Span { Lasting, None, Brief };
    static Span spanFor(Database& database);

    // Begins a read that the caller ends with end(), on the same connection (or the
    // Database it was moved to); returns what end() needs to know.
    static bool begin(Database& database);
    static void end(Database& database, bool nested);

private:
    Database& m_database;
    bool m_nested = false;
};

} // namespace virel
