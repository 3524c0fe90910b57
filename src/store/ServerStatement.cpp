#include "store/ServerStatement.h"

#include "core/AppError.h"
#include "store/ByteSum.h"
#include "store/StoreTexts.h"
#include "store/server/ServerPlaceholders.h"

#include <QStringList>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <utility>

namespace virel {
namespace {

// The server's numbers for the types read apart from text.
constexpr unsigned int kBool = 16;
constexpr unsigned int kBytea = 17;
constexpr unsigned int kInt8 = 20;
constexpr unsigned int kInt2 = 21;
constexpr unsigned int kInt4 = 23;
constexpr unsigned int kOid = 26;
constexpr unsigned int kFloat4 = 700;
constexpr unsigned int kFloat8 = 701;
constexpr unsigned int kNumeric = 1700;

// The statement's first word in capitals ("SELECT"), past spaces, comments and
// opening brackets.
std::string firstKeyword(std::string_view sql)
{
    std::size_t i = 0;
    while (i < sql.size()) {
        const unsigned char c = static_cast<unsigned char>(sql[i]);
        if (std::isspace(c) || c == '(') {
            ++i;
        } else if (sql.substr(i, 2) == "--") {
            i = std::min(sql.find('\n', i), sql.size());
        } else if (sql.substr(i, 2) == "/*") {
            const std::size_t end = sql.find("*/", i + 2);
            i = end == std::string_view::npos ? sql.size() : end + 2;
        } else {
            break;
        }
    }
    std::string word;
    while (i < sql.size() && std::isalpha(static_cast<unsigned char>(sql[i])))
        word += char(std::toupper(static_cast<unsigned char>(sql[i++])));
    return word;
}

// Whether the statement returns rows a cursor can read: a query, not a change (whose
// RETURNING rows a cursor cannot carry). A WITH that changes rows is refused by a
// cursor; the store's queries have none.
bool readsRows(const std::string& keyword)
{
    return keyword == "SELECT" || keyword == "WITH" || keyword == "VALUES" || keyword == "TABLE";
}

bool isIntegerType(unsigned int type)
{
    return type == kInt8 || type == kInt4 || type == kInt2 || type == kOid || type == kBool;
}

// The bytes of a bytea value in the server's hex text form ("\x00ff").
QByteArray fromHexBytea(std::string_view text)
{
    if (text.size() < 2 || text[0] != '\\' || text[1] != 'x')
        return QByteArray(text.data(), qsizetype(text.size()));
    return QByteArray::fromHex(
        QByteArray::fromRawData(text.data() + 2, qsizetype(text.size() - 2)));
}

} // namespace

ServerStatement::ServerStatement(std::shared_ptr<ServerSession> session, std::string_view sql)
    : m_session(std::move(session))
{
    const ServerSqlText text = serverPlaceholders(sql);
    m_sql = text.sql;
    const std::string keyword = firstKeyword(m_sql);
    m_readsRows = readsRows(keyword);
    m_inserts = keyword == "INSERT";
    m_name = m_session->newName("virel_statement_");
    connection().prepare(m_name, m_sql);
    const PgResult description = connection().describePrepared(m_name);
    for (int c = 0; c < description.columnCount(); ++c)
        m_columnNames << description.columnName(c);
    // The server counts what the text uses; the numbering may leave gaps (?1 and ?3).
    const int parameters = std::max(text.parameterCount, description.parameterCount());
    m_parameterTypes.assign(std::size_t(parameters), 0);
    for (int p = 0; p < description.parameterCount(); ++p)
        m_parameterTypes[std::size_t(p)] = description.parameterType(p);
    m_values.resize(std::size_t(parameters));
}

ServerStatement::~ServerStatement()
{
    try {
        reset();
        // A failed transaction refuses everything but its end: the statement then stays
        // prepared until the connection closes, which does no harm.
        if (m_session->connection.isOpen() && !m_name.empty())
            m_session->connection.runScript("DEALLOCATE " + m_name);
    } catch (...) {
    }
}

PgConnection& ServerStatement::connection() const
{
    if (!m_session->connection.isOpen())
        throw AppError(QStringLiteral("the database connection is closed"));
    return m_session->connection;
}

ServerStatement::Value& ServerStatement::valueAt(int index, const char* what)
{
    if (index < 1 || index > parameterCount())
        throw AppError(QStringLiteral("%1: column index out of range").arg(QLatin1String(what)));
    return m_values[std::size_t(index - 1)];
}

void ServerStatement::bind(int index, std::int64_t value)
{
    Value& slot = valueAt(index, "bind");
    slot.bytes = QByteArray::number(qint64(value));
    slot.isNull = false;
}

void ServerStatement::bind(int index, double value)
{
    Value& slot = valueAt(index, "bind");
    slot.bytes = QByteArray::number(value, 'g', 17);
    slot.isNull = false;
}

void ServerStatement::bindText(int index, std::string_view utf8)
{
    Value& slot = valueAt(index, "bind");
    slot.bytes = QByteArray(utf8.data(), qsizetype(utf8.size()));
    slot.isNull = false;
}

void ServerStatement::bindBytes(int index, const QByteArray& value)
{
    Value& slot = valueAt(index, "bind");
    slot.bytes = value;
    slot.isNull = false;
}

void ServerStatement::bindNull(int index)
{
    Value& slot = valueAt(index, "bind");
    slot.bytes.clear();
    slot.isNull = true;
}

PgParameters ServerStatement::laidOut()
{
    const std::size_t count = m_values.size();
    m_valuePointers.resize(count);
    m_lengths.resize(count);
    m_formats.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const Value& value = m_values[i];
        m_valuePointers[i] = value.isNull ? nullptr : value.bytes.constData();
        m_lengths[i] = int(value.bytes.size());
        // Bytes travel as they are only as binary; a text parameter takes them as text.
        m_formats[i] = m_parameterTypes[i] == kBytea ? 1 : 0;
    }
    return PgParameters { int(count), m_parameterTypes.data(), m_valuePointers.data(),
        m_lengths.data(), m_formats.data() };
}

void ServerStatement::start()
{
    m_started = true;
    m_exhausted = false;
    m_row = -1;
    const PgParameters parameters = laidOut();
    if (!m_readsRows) {
        m_rows = connection().runPreparedWith(m_name, parameters);
        m_session->changes = m_rows.changes();
        m_session->inserted = m_session->inserted || m_inserts;
        m_exhausted = true;
        return;
    }
    if (m_whole) {
        m_rows = connection().runPreparedWith(m_name, parameters);
        m_exhausted = true;
        return;
    }
    m_cursor = m_session->newName("virel_cursor_");
    // Outside a transaction the cursor outlives the statement that declares it only
    // when held; inside one a plain cursor reads the transaction's own view.
    m_cursorHeld = !connection().inTransaction();
    const std::string declare = "DECLARE " + m_cursor + " NO SCROLL CURSOR"
        + (m_cursorHeld ? " WITH HOLD" : "") + " FOR " + m_sql;
    connection().runWith(declare, parameters);
    fetch();
}

void ServerStatement::fetch()
{
    m_rows = connection().runWith(
        "FETCH FORWARD " + std::to_string(kFetchRows) + " FROM " + m_cursor, PgParameters {});
    m_row = -1;
    if (m_rows.rowCount() < kFetchRows) {
        m_exhausted = true;
        closeCursor();
    }
}

void ServerStatement::closeCursor()
{
    if (m_cursor.empty())
        return;
    const std::string name = std::exchange(m_cursor, std::string());
    // A plain cursor ended with its transaction; a failed transaction takes no CLOSE.
    PgConnection& server = m_session->connection;
    if (!server.isOpen())
        return;
    const bool open = m_cursorHeld ? true : server.inTransaction();
    if (open)
        server.runScript("CLOSE " + name);
}

bool ServerStatement::step()
{
    if (!m_started) {
        try {
            start();
        } catch (...) {
            m_started = false;
            m_cursor.clear();
            throw;
        }
    }
    if (m_row + 1 < m_rows.rowCount()) {
        ++m_row;
        return true;
    }
    if (m_exhausted)
        return false;
    fetch();
    if (m_row + 1 < m_rows.rowCount()) {
        ++m_row;
        return true;
    }
    return false;
}

void ServerStatement::reset()
{
    if (!m_cursor.empty()) {
        try {
            closeCursor();
        } catch (...) {
            // The transaction failed meanwhile: its end takes the cursor away.
        }
    }
    m_rows = PgResult(nullptr);
    m_row = -1;
    m_started = false;
    m_exhausted = false;
}

bool ServerStatement::validColumn(int column) const
{
    return m_row >= 0 && m_row < m_rows.rowCount() && column >= 0 && column < m_rows.columnCount();
}

bool ServerStatement::isNull(int column) const
{
    return !validColumn(column) || m_rows.isNull(m_row, column);
}

Statement::ValueType ServerStatement::typeAt(int column) const
{
    if (isNull(column))
        return Statement::ValueType::Null;
    const unsigned int type = m_rows.columnType(column);
    if (isIntegerType(type))
        return Statement::ValueType::Integer;
    if (type == kFloat4 || type == kFloat8)
        return Statement::ValueType::Real;
    if (type == kNumeric)
        return utf8At(column).find_first_of(".eEN") == std::string_view::npos
            ? Statement::ValueType::Integer
            : Statement::ValueType::Real;
    if (type == kBytea)
        return Statement::ValueType::Blob;
    return Statement::ValueType::Text;
}

std::int64_t ServerStatement::int64At(int column) const
{
    if (isNull(column))
        return 0;
    const std::string_view text = m_rows.valueView(m_row, column);
    if (m_rows.columnType(column) == kBool)
        return text == "t" ? 1 : 0;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc() && end == text.data() + text.size())
        return value;
    // A fraction or an exponent (a numeric, a float) is cut to its whole part, as SQLite;
    // a value past 64 bits (a sum of bigints is a numeric) fails rather than come back
    // rounded through a double or clamped.
    const double whole = doubleAt(column);
    if (error == std::errc::result_out_of_range || !fitsInInt64(whole))
        throw AppError(numberTooLargeText(QString::fromUtf8(text.data(), qsizetype(text.size()))));
    return std::int64_t(whole);
}

double ServerStatement::doubleAt(int column) const
{
    if (isNull(column))
        return 0;
    const std::string_view text = m_rows.valueView(m_row, column);
    return QByteArray(text.data(), qsizetype(text.size())).toDouble();
}

std::string_view ServerStatement::utf8At(int column) const
{
    if (isNull(column))
        return {};
    return m_rows.valueView(m_row, column);
}

QString ServerStatement::textAt(int column) const
{
    if (typeAt(column) == Statement::ValueType::Blob) {
        const QByteArray bytes = bytesAt(column);
        return QString::fromUtf8(bytes);
    }
    if (!isNull(column) && m_rows.columnType(column) == kBool)
        return QString::number(int64At(column));
    const std::string_view text = utf8At(column);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QByteArray ServerStatement::bytesAt(int column) const
{
    if (isNull(column))
        return {};
    const std::string_view text = m_rows.valueView(m_row, column);
    if (m_rows.columnType(column) == kBytea)
        return fromHexBytea(text);
    return QByteArray(text.data(), qsizetype(text.size()));
}

QVariant ServerStatement::valueAt(int column) const
{
    switch (typeAt(column)) {
    case Statement::ValueType::Integer:
        return QVariant::fromValue<qint64>(int64At(column));
    case Statement::ValueType::Real:
        return doubleAt(column);
    case Statement::ValueType::Null:
        return {};
    case Statement::ValueType::Blob:
        return bytesAt(column);
    default:
        return textAt(column);
    }
}

} // namespace virel
