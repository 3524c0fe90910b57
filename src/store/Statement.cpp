/*
 * Puts one interface over two engines: a call goes to the ServerStatement when m_server is set and
 * straight to SQLite's C API otherwise. Construction prepares the SQL; values are then bound,
 * step() moves from row to row, and the column readers look at the row step() stopped on. reset()
 * or run() makes the statement ready for another round. On the SQLite side, failures in preparing,
 * binding and stepping are thrown as the AppError that sqliteError() builds, while the column
 * readers convert what they find without reporting errors.
 */
#include "store/Statement.h"

#include "core/AppError.h"
#include "store/ServerStatement.h"
#include "store/SqliteError.h"

#include <sqlite3.h>

#include <utility>

namespace virel {

Statement::Statement(sqlite3* db, std::string_view sql)
    : m_db(db)
{
    // The length is passed, so the text need not end in a zero byte. On failure SQLite leaves
    // m_stmt null, so nothing leaks although the destructor does not run after a throwing
    // constructor.
    if (sqlite3_prepare_v2(db, sql.data(), int(sql.size()), &m_stmt, nullptr) != SQLITE_OK)
        fail("prepare");
}

// m_db and m_stmt stay null here, which makes the destructor's sqlite3_finalize() do nothing.
Statement::Statement(std::unique_ptr<ServerStatement> server)
    : m_server(std::move(server))
{
}

// The source's pointers are nulled so that only one of the two objects finalizes the statement.
Statement::Statement(Statement&& other) noexcept
    : m_db(std::exchange(other.m_db, nullptr))
    , m_stmt(std::exchange(other.m_stmt, nullptr))
    , m_server(std::move(other.m_server))
{
}

Statement& Statement::operator=(Statement&& other) noexcept
{
    // Without this check a self-move would finalize the statement and then keep the pointer to it.
    if (this != &other) {
        sqlite3_finalize(m_stmt);
        m_db = std::exchange(other.m_db, nullptr);
        m_stmt = std::exchange(other.m_stmt, nullptr);
        m_server = std::move(other.m_server);
    }
    return *this;
}

Statement::~Statement()
{
    sqlite3_finalize(m_stmt);
}

// Must directly follow the failed call, since SQLite keeps only the connection's latest error. The
// extended code lets sqliteError() tell failed writes apart, and its low byte still gives the
// general kind: 517 (SQLITE_BUSY_SNAPSHOT) & 0xFF is 5, SQLITE_BUSY.
void Statement::fail(const char* what) const
{
    throw sqliteError(m_db, sqlite3_extended_errcode(m_db),
        QStringLiteral("%1: %2").arg(
            QString::fromLatin1(what), QString::fromUtf8(sqlite3_errmsg(m_db))));
}

void Statement::bind(int index, std::int64_t value)
{
    if (m_server) [[unlikely]]
        return m_server->bind(index, value);
    if (sqlite3_bind_int64(m_stmt, index, value) != SQLITE_OK)
        fail("bind");
}

void Statement::bind(int index, double value)
{
    if (m_server) [[unlikely]]
        return m_server->bind(index, value);
    // SQLite turns a NaN into NULL.
    if (sqlite3_bind_double(m_stmt, index, value) != SQLITE_OK)
        fail("bind");
}

void Statement::bind(int index, const QString& value)
{
    const QByteArray utf8 = value.toUtf8();
    if (m_server) [[unlikely]]
        return m_server->bindText(index, std::string_view(utf8.constData(), utf8.size()));
    // SQLITE_TRANSIENT makes SQLite take its own copy, as utf8 is gone when this method returns.
    if (sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT)
        != SQLITE_OK)
        fail("bind");
}

void Statement::bind(int index, const QByteArray& value)
{
    if (m_server) [[unlikely]]
        return m_server->bindBytes(index, value);
    // A zero length blob, not NULL, for an empty array.
    if (sqlite3_bind_blob(m_stmt, index, value.isEmpty() ? "" : value.constData(),
            int(value.size()), SQLITE_TRANSIENT)
        != SQLITE_OK)
        fail("bind");
}

void Statement::bindTextView(int index, std::string_view utf8)
{
    if (m_server) [[unlikely]]
        return m_server->bindText(index, utf8);
    // SQLITE_STATIC keeps only the pointer. A view whose data() is null binds NULL, not empty
    // text.
    if (sqlite3_bind_text(m_stmt, index, utf8.data(), int(utf8.size()), SQLITE_STATIC) != SQLITE_OK)
        fail("bind");
}

void Statement::bindNull(int index)
{
    if (m_server) [[unlikely]]
        return m_server->bindNull(index);
    if (sqlite3_bind_null(m_stmt, index) != SQLITE_OK)
        fail("bind");
}

void Statement::bind(int index, const QVariant& value)
{
    if (value.isNull()) {
        bindNull(index);
        return;
    }
    // A type not listed, QMetaType::ULongLong among them, goes as text through toString().
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Bool:
        // The cast picks the integer overload; where std::int64_t is long, a plain qlonglong would
        // fit the double one equally well. A bool is bound as 0 or 1.
        bind(index, std::int64_t(value.toLongLong()));
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        bind(index, value.toDouble());
        break;
    case QMetaType::QByteArray:
        bind(index, value.toByteArray());
        break;
    default:
        bind(index, value.toString());
        break;
    }
}

void Statement::bindAll(const QVariantList& values)
{
    // A shorter list would leave earlier values bound in the rest. In a file the count is the
    // highest index, so SQL with ?3 alone takes three values.
    if (values.size() != parameterCount())
        throw AppError(QStringLiteral("bind: the statement takes %1 values, %2 given")
                           .arg(parameterCount())
                           .arg(values.size()));
    for (int i = 0; i < values.size(); ++i)
        bind(i + 1, values[i]);
}

int Statement::parameterCount() const
{
    if (m_server) [[unlikely]]
        return m_server->parameterCount();
    return sqlite3_bind_parameter_count(m_stmt);
}

bool Statement::step()
{
    if (m_server) [[unlikely]]
        return m_server->step();
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // The statement's own error code is reported by reset; keep SQLite's message.
    const QString message = QString::fromUtf8(sqlite3_errmsg(m_db));
    // Ends the failed run, so the statement can be bound and stepped again after the throw.
    reset();
    throw sqliteError(m_db, rc, message);
}

void Statement::run()
{
    // Rows that do come, as from a RETURNING clause, are stepped over and dropped.
    while (step()) { }
    reset();
}

void Statement::reset()
{
    if (m_server) [[unlikely]]
        return m_server->reset();
    // The result is ignored because it only repeats the failure step() has already thrown.
    sqlite3_reset(m_stmt);
}

void Statement::expectFewRows()
{
    if (m_server)
        m_server->expectFewRows();
}

int Statement::columnCount() const
{
    if (m_server) [[unlikely]]
        return m_server->columnCount();
    return sqlite3_column_count(m_stmt);
}

QString Statement::columnName(int column) const
{
    if (m_server) [[unlikely]]
        return m_server->columnName(column);
    return QString::fromUtf8(sqlite3_column_name(m_stmt, column));
}

Statement::ValueType Statement::typeAt(int column) const
{
    if (m_server) [[unlikely]]
        return m_server->typeAt(column);
    // Ask for the type before reading the value: once a reader such as textAt() has converted the
    // column, SQLite no longer defines what this returns.
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER:
        return ValueType::Integer;
    case SQLITE_FLOAT:
        return ValueType::Real;
    case SQLITE_TEXT:
        return ValueType::Text;
    case SQLITE_BLOB:
        return ValueType::Blob;
    default:
        return ValueType::Null;
    }
}

bool Statement::isNull(int column) const
{
    if (m_server) [[unlikely]]
        return m_server->isNull(column);
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

std::int64_t Statement::int64At(int column) const
{
    if (m_server) [[unlikely]]
        return m_server->int64At(column);
    // A NULL reads as 0, so isNull() is needed to tell them apart.
    return sqlite3_column_int64(m_stmt, column);
}

QString Statement::textAt(int column) const
{
    if (m_server) [[unlikely]]
        return m_server->textAt(column);
    // The text is fetched before its size, because fetching may convert the value and change the
    // byte count.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    return QString::fromUtf8(text, sqlite3_column_bytes(m_stmt, column));
}

QByteArray Statement::bytesAt(int column) const
{
    if (m_server) [[unlikely]]
        return m_server->bytesAt(column);
    // SQLite gives a null pointer for a zero length blob as well as for NULL, so both come back as
    // an empty array.
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(m_stmt, column));
    return QByteArray(bytes, sqlite3_column_bytes(m_stmt, column));
}

std::string_view Statement::utf8At(int column) const
{
    if (m_server) [[unlikely]]
        return m_server->utf8At(column);
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    // NULL and empty text both give an empty view.
    return text ? std::string_view(text, std::size_t(sqlite3_column_bytes(m_stmt, column)))
                : std::string_view();
}

QVariant Statement::valueAt(int column) const
{
    if (m_server) [[unlikely]]
        return m_server->valueAt(column);
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER:
        // Kept as a qint64, so bind() with this variant takes its integer branch again.
        return QVariant::fromValue<qint64>(sqlite3_column_int64(m_stmt, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(m_stmt, column);
    case SQLITE_NULL:
        return {};
    case SQLITE_BLOB:
        return bytesAt(column);
    default:
        return textAt(column);
    }
}

} // namespace virel
