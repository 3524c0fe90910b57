#pragma once

namespace virel {

class PgConnection;

// A transaction on a server connection, rolled back unless committed. Where the
// connection is already in a transaction this one is a part of it and leaves the
// commit to the outer one, so a step that must be whole on its own (a month's partition
// made, with stray records moved into it) can be called either way.
class PgTransaction {
public:
    explicit PgTransaction(PgConnection& server);
    ~PgTransaction();
    PgTransaction(const PgTransaction&) = delete;
    PgTransaction& operator=(const PgTransaction&) = delete;

    void commit();

private:
    PgConnection& m_server;
    bool m_own = false;
    bool m_done = false;
};

} // namespace virel
