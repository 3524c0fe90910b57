#pragma once

#include <QString>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace virel {

class ServerStatement;

// One prepared statement of a store, in its file (SQLite) or on a server (PostgreSQL,
// see ServerStatement.h). Values are always bound, never pasted into the SQL text;
// parameter indexes count from 1 as in SQLite, columns from 0. SQL text is written as
// SQLite takes it (? and ?NNN placeholders): a server store takes it the same.
class Statement {
public:
    Statement(sqlite3* db, std::string_view sql);
    explicit Statement(std::unique_ptr<ServerStatement> server);
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    void bind(int index, std::int64_t value);
    void bind(int index, double value);
    void bind(int index, const QString& value);
    // Bytes kept exactly as they are, as a blob.
    void bind(int index, const QByteArray& value);
    void bind(int index, const QVariant& value);
    void bindNull(int index);
    // Binds UTF-8 text without copying. reset() and run() keep it bound, so the bytes
    // must stay valid until the parameter is bound anew (before each run) or the
    // statement is destroyed.
    void bindTextView(int index, std::string_view utf8);
    void bindAll(const QVariantList& values);
    int parameterCount() const;

    // Runs the statement to its next row: true while there is a row to read.
    bool step();
    // Runs a statement that returns no rows, then makes it ready to run again.
    void run();
    // Makes the statement ready to run again. The values stay bound (SQLite keeps them
    // through a reset): a run that binds fewer parameters than the last one would use
    // the last one's values for the rest.
    void reset();
    // The result is small (totals, groups): on a server it then comes in one piece,
    // which lets the server plan it with its parallel workers (it never does for the
    // cursor a large result is read through). A file reads every result alike.
    void expectFewRows();

    int columnCount() const;
    QString columnName(int column) const;
    bool isNull(int column) const;
    // The storage class of the column's value in the current row.
    enum class ValueType { Integer, Real, Text, Blob, Null };
    ValueType typeAt(int column) const;
    std::int64_t int64At(int column) const;
    QString textAt(int column) const;
    QByteArray bytesAt(int column) const;
    // The column as UTF-8 text without copying, valid until the next step() or reset():
    // for loops over many rows that only compare or hash the text.
    std::string_view utf8At(int column) const;
    QVariant valueAt(int column) const;

private:
    [[noreturn]] void fail(const char* what) const;

    // The file's statement is used directly, not through an interface: the import's
    // inserts and the grid's reads call these for every value. A server statement is
    // set instead only on a server store.
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
    std::unique_ptr<ServerStatement> m_server;
};

} // namespace virel
