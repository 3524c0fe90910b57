#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantList>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

struct pg_conn;
struct pg_result;
struct pg_cancel;

namespace virel {

// The rows (or the outcome) of one statement run on a PostgreSQL server. Columns and
// rows count from 0.
class PgResult {
public:
    explicit PgResult(pg_result* result);
    PgResult(PgResult&& other) noexcept;
    PgResult& operator=(PgResult&& other) noexcept;
    PgResult(const PgResult&) = delete;
    PgResult& operator=(const PgResult&) = delete;
    ~PgResult();

    int rowCount() const;
    int columnCount() const;
    bool isNull(int row, int column) const;
    QString textAt(int row, int column) const;
    std::int64_t int64At(int row, int column) const;
    // A boolean column: true only for a non-NULL true.
    bool isTrueAt(int row, int column) const;
    // A bytea column's bytes exactly as stored.
    QByteArray bytesAt(int row, int column) const;
    // Rows an INSERT, UPDATE or DELETE changed.
    std::int64_t changes() const;

    // For the store's statements, which read rows in place: a column's name and type
    // (the server's type number), and a value's text as the server sent it (empty for
    // NULL), valid while this result lives.
    QString columnName(int column) const;
    unsigned int columnType(int column) const;
    std::string_view valueView(int row, int column) const;
    // A described statement's parameters (PgConnection::describePrepared).
    int parameterCount() const;
    unsigned int parameterType(int parameter) const;

private:
    pg_result* m_result = nullptr;
};

// Values laid out as libpq takes them, for callers that bind by position and keep the
// bytes themselves: a null value pointer is NULL, format 1 is binary.
struct PgParameters {
    int count = 0;
    const unsigned int* types = nullptr;
    const char* const* values = nullptr;
    const int* lengths = nullptr;
    const int* formats = nullptr;
};

// A way to stop the statement a connection is running, from any other thread: the
// server ends it, and it fails on its own thread with the server's "canceling
// statement" reason. Copies share one state, which outlives the connection: once the
// connection is closed a request does nothing.
class PgCanceller {
public:
    // The connection's side of it, kept by PgConnection.
    struct State;

    PgCanceller() = default;
    // Asks the server to end the statement the connection runs now, once per
    // statement; does nothing while it runs none. (A request sent just as a statement
    // ends may still end the next one: it fails as cancelled too.) Returns whether a
    // request was sent.
    bool cancelRunning() const;

private:
    friend class PgConnection;
    explicit PgCanceller(std::shared_ptr<State> state)
        : m_state(std::move(state))
    {
    }
    std::shared_ptr<State> m_state;
};

// One connection to a PostgreSQL server over libpq. Values always travel as bound
// parameters apart from the SQL text ($1, $2...): text as UTF-8, bytes as binary bytea,
// numbers as their decimal text, an invalid QVariant as NULL. Failures throw AppError
// with the server's own message; a lock or serialisation conflict counts as busy.
class PgConnection {
public:
    // `address` is a checked connection string (see ServerAddress.h).
    static PgConnection connect(const QString& address);

    PgConnection() = default;
    PgConnection(PgConnection&& other) noexcept;
    PgConnection& operator=(PgConnection&& other) noexcept;
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;
    ~PgConnection();

    bool isOpen() const { return m_conn != nullptr; }
    void close();

    // One statement with its values bound.
    PgResult run(std::string_view sql, const QVariantList& values = {});
    // SQL text without values, possibly several statements (the schema).
    void runScript(std::string_view sql);
    // A statement parsed once under `name` and run many times (an import's insert).
    void prepare(const std::string& name, std::string_view sql);
    PgResult runPrepared(const std::string& name, const QVariantList& values);
    // The same with values already laid out; `types` of `parameters` are used by runWith()
    // only (a prepared statement has its own).
    PgResult runWith(std::string_view sql, const PgParameters& parameters);
    PgResult runPreparedWith(const std::string& name, const PgParameters& parameters);
    // The parameter and column types of a prepared statement.
    PgResult describePrepared(const std::string& name);
    // Whether the connection is inside a transaction block (a failed one included).
    bool inTransaction() const;

    // Runs `copySql` (COPY ... FROM STDIN) and sends it the text `nextChunk` gives
    // until it gives an empty one; the server checks every value as it stores it. A copy
    // sent piece by piece from elsewhere is a PgCopyIn.
    void copyIn(std::string_view copySql, const std::function<QByteArray()>& nextChunk);

    pg_conn* handle() const { return m_conn; }
    // For a thread that is to stop this connection's statements (see StopOnRequest.h).
    PgCanceller canceller() const { return PgCanceller(m_cancel); }

private:
    friend class PgCopyIn;
    explicit PgConnection(pg_conn* conn);
    void checkOpen() const;
    PgResult checked(pg_result* result) const;
    // Marks a statement as running for the canceller while the mark is held: a copy
    // runs over many calls.
    std::shared_ptr<void> markRunning();

    pg_conn* m_conn = nullptr;
    std::shared_ptr<PgCanceller::State> m_cancel;
};

} // namespace virel
