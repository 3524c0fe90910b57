#pragma once

namespace virel {

class Database;

// All or nothing: the changes made while it lives are kept only by commit();
// leaving its scope otherwise (an error, an exception) rolls them back.
class Transaction {
public:
    // Immediate takes the write lock of every database the connection has attached at
    // once; deferred takes it on each database only when that one is first written, so
    // a database that is only read never joins the commit as a writer. On a server
    // store Immediate also takes the store's writer lock (server/ServerWriterLock.h),
    // so two writers of any desktops never write at once; Deferred takes none, and its
    // writes are left to the server's own row locks.
    enum class Start { Immediate, Deferred };

    explicit Transaction(Database& database, Start start = Start::Immediate);
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();

    void commit();

private:
    void rollBack();

    Database& m_database;
    bool m_open = true;
};

} // namespace virel
