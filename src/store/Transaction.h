#pragma once

namespace virel {

class Database;

// All or nothing: the changes made while it lives are kept only by commit();
// leaving its scope otherwise (an error, an exception) rolls them back.
class Transaction {
public:
    explicit Transaction(Database& database);
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();

    void commit();

private:
    Database& m_database;
    bool m_open = true;
};

} // namespace virel
