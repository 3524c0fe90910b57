#pragma once

#include <QString>

#include "store/Statement.h"
#include "store/server/PgConnection.h"
#include "store/server/ServerWriterLock.h"

#include <QByteArray>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace virel {

// One connection to a server store, shared by its Database and the statements made
// from it, so a statement that outlives its Database fails as closed instead of
// reaching a connection that is gone.
struct ServerSession {
    PgConnection connection;
    // The address it was opened with, for another connection to the same store.
    QString address;
    // Rows the latest INSERT, UPDATE or DELETE of any statement changed.
    std::int64_t changes = 0;
    // Whether an INSERT ran on this connection, so lastval() has a value to give.
    bool inserted = false;
    std::uint64_t names = 0;
    // How a writing transaction waits for another writer (Database::setWriterWait).
    ServerWriterWait writerWait;

    // A name of this connection's own for a prepared statement or a cursor.
    std::string newName(const char* prefix) { return prefix + std::to_string(++names); }
};

// The server's side of a Statement: the SQL text with SQLite's placeholders turned into
// the server's ($1...), prepared once on the server, so a statement that does not parse
// fails where it is made, as on SQLite.
//
// A query's rows are read through a cursor, a batch at a time, so a large result never
// sits whole in this process: inside a transaction a plain cursor, outside one a cursor
// WITH HOLD (the server keeps its rows until it is closed). Any other statement (an
// INSERT ... RETURNING included) runs at once and its rows, if any, are read from the
// one result.
//
// Values go as text (numbers in decimal), bytes as binary bytea, each as the type the
// server gave the parameter from its place in the statement. Rows come back as text and
// are read by the column's type: integers (int2, int4, int8, oid, bool, a numeric
// without fraction) as Integer, float4, float8 and a numeric with fraction as Real,
// bytea as Blob, any other type as Text. A value bound where the SQL gives it no type
// of its own (SELECT ?) is text to the server, and reads back as text.
//
// Unlike SQLite, a statement that fails inside a transaction leaves the transaction
// failed: the server refuses every later statement until it is rolled back. Code that
// catches a failure and goes on in the same transaction needs a savepoint around it
// on a server.
class ServerStatement {
public:
    ServerStatement(std::shared_ptr<ServerSession> session, std::string_view sql);
    ~ServerStatement();
    ServerStatement(const ServerStatement&) = delete;
    ServerStatement& operator=(const ServerStatement&) = delete;

    void bind(int index, std::int64_t value);
    void bind(int index, double value);
    void bindText(int index, std::string_view utf8);
    void bindBytes(int index, const QByteArray& value);
    void bindNull(int index);
    int parameterCount() const { return int(m_values.size()); }

    bool step();
    void reset();
    // Reads the rows of the next runs in one result instead of through a cursor.
    void expectFewRows() { m_whole = true; }

    int columnCount() const { return int(m_columnNames.size()); }
    QString columnName(int column) const { return m_columnNames.value(column); }
    Statement::ValueType typeAt(int column) const;
    bool isNull(int column) const;
    std::int64_t int64At(int column) const;
    double doubleAt(int column) const;
    QString textAt(int column) const;
    QByteArray bytesAt(int column) const;
    std::string_view utf8At(int column) const;
    QVariant valueAt(int column) const;

    // Rows a cursor brings over in one go.
    static constexpr int kFetchRows = 5000;

private:
    struct Value {
        QByteArray bytes;
        bool isNull = true;
    };
    PgConnection& connection() const;
    Value& valueAt(int index, const char* what);
    PgParameters laidOut();
    void start();
    void fetch();
    void closeCursor();
    bool validColumn(int column) const;

    std::shared_ptr<ServerSession> m_session;
    std::string m_sql;
    std::string m_name;
    bool m_readsRows = false;
    bool m_whole = false;
    bool m_inserts = false;
    QStringList m_columnNames;
    std::vector<unsigned int> m_parameterTypes;
    std::vector<Value> m_values;
    std::vector<const char*> m_valuePointers;
    std::vector<int> m_lengths;
    std::vector<int> m_formats;

    // The rows being read: the current batch and the row in it.
    PgResult m_rows { nullptr };
    int m_row = -1;
    bool m_started = false;
    bool m_exhausted = false;
    std::string m_cursor;
    bool m_cursorHeld = false;
};

} // namespace virel
