/*
 * Wraps libpq: a connection runs SQL and hands back results that free themselves, and failures
 * become AppError. Each call that runs SQL first checks that the connection is open, then marks a
 * statement as running, and passes libpq's raw result through checked(). The mark lives in a state
 * shared with the canceller, through which another thread can ask the server to stop the
 * statement; a mutex guards that state. Bulk loads are handed to PgCopyIn, fed chunk by chunk.
 */
#include "store/server/PgConnection.h"

#include "core/AppError.h"
#include "store/server/PgCopyIn.h"

#include <libpq-fe.h>

#include <array>
#include <mutex>
#include <utility>
#include <vector>

namespace virel {

namespace {

constexpr Oid kByteaType = 17;

// SQLSTATE codes after which the same work may succeed once another connection is done.
bool isConflict(const char* state)
{
    // A result without an SQLSTATE gives null, from which a string_view must not be built.
    if (!state)
        return false;
    const std::string_view code(state);
    return code == "55P03" || code == "40001" || code == "40P01";
}

// The values of one run laid out as libpq takes them; the strings live as long as this.
class BoundValues {
public:
    explicit BoundValues(const QVariantList& values)
    {
        m_bytes.reserve(values.size());
        for (const QVariant& value : values) {
            // A null value still gets an entry in every vector, because libpq matches them by
            // index. The null pointer is what makes it SQL NULL; an empty string would be an
            // ordinary value.
            if (!value.isValid() || value.isNull()) {
                m_bytes.emplace_back();
                m_values.push_back(nullptr);
                m_lengths.push_back(0);
                m_formats.push_back(0);
                m_types.push_back(0);
                continue;
            }
            // Byte arrays go in binary form with their length, so zero bytes survive. Everything
            // else goes as text: the number 42 is sent as "42", and type 0 leaves it to the server
            // to infer the type from the statement.
            const bool isBytes = value.metaType().id() == QMetaType::QByteArray;
            m_bytes.push_back(isBytes ? value.toByteArray() : value.toString().toUtf8());
            m_values.push_back(m_bytes.back().constData());
            m_lengths.push_back(int(m_bytes.back().size()));
            m_formats.push_back(isBytes ? 1 : 0);
            m_types.push_back(isBytes ? kByteaType : 0);
        }
    }

    int count() const { return int(m_values.size()); }
    const Oid* types() const { return m_types.data(); }
    const char* const* values() const { return m_values.data(); }
    const int* lengths() const { return m_lengths.data(); }
    const int* formats() const { return m_formats.data(); }

private:
    std::vector<QByteArray> m_bytes;
    std::vector<const char*> m_values;
    std::vector<int> m_lengths;
    std::vector<int> m_formats;
    std::vector<Oid> m_types;
};

} // namespace

// libpq's cancel object of one connection, freed when the connection closes; the lock
// keeps a request of another thread from meeting it half freed.
struct PgCanceller::State {
    std::mutex lock;
    PGcancel* cancel = nullptr;
    // The statement the connection runs: its number, and whether it still runs.
    std::uint64_t statement = 0;
    bool running = false;
    // The number of the last statement a cancel was asked for. Statements count from 1, so 0 means
    // none yet.
    std::uint64_t cancelled = 0;

    ~State() { release(); }
    // Waits for a cancel request under way in another thread. A second call finds null and does
    // nothing.
    void release()
    {
        const std::lock_guard<std::mutex> locked(lock);
        if (cancel)
            PQfreeCancel(std::exchange(cancel, nullptr));
    }
};

// Asks the server to cancel the statement now running, at most once per statement, so it may be
// called again and again while one runs. True means only that the request was sent: the statement
// may still finish normally, and its own call reports how it ended.
bool PgCanceller::cancelRunning() const
{
    if (!m_state)
        return false;
    State& state = *m_state;
    // Held until PQcancel returns, so the connection can neither free the cancel object nor clear
    // its running mark in the middle of a request.
    const std::lock_guard<std::mutex> locked(state.lock);
    if (!state.cancel || !state.running || state.cancelled == state.statement)
        return false;
    state.cancelled = state.statement;
    // PQcancel is made for this: safe from another thread, and from a signal handler.
    std::array<char, 256> reason {};
    return PQcancel(state.cancel, reason.data(), int(reason.size())) == 1;
}

namespace {

// Marks one statement of the connection as running while it lives, for its canceller.
class Running {
public:
    explicit Running(const std::shared_ptr<PgCanceller::State>& state)
        : m_state(state.get())
    {
        const std::lock_guard<std::mutex> locked(m_state->lock);
        // The new number makes the statement open to a cancel again: after statement 7 was
        // cancelled, statement 8 differs from the remembered 7.
        ++m_state->statement;
        m_state->running = true;
    }
    ~Running()
    {
        const std::lock_guard<std::mutex> locked(m_state->lock);
        m_state->running = false;
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

private:
    // Not owned: the state must outlive the mark.
    PgCanceller::State* m_state;
};

} // namespace

// Takes ownership of the result, which the destructor clears. A moved-from object holds null,
// which PQclear accepts.
PgResult::PgResult(pg_result* result)
    : m_result(result)
{
}

PgResult::PgResult(PgResult&& other) noexcept
    : m_result(std::exchange(other.m_result, nullptr))
{
}

PgResult& PgResult::operator=(PgResult&& other) noexcept
{
    if (this != &other) {
        PQclear(m_result);
        m_result = std::exchange(other.m_result, nullptr);
    }
    return *this;
}

PgResult::~PgResult()
{
    PQclear(m_result);
}

int PgResult::rowCount() const
{
    return PQntuples(m_result);
}

int PgResult::columnCount() const
{
    return PQnfields(m_result);
}

bool PgResult::isNull(int row, int column) const
{
    return PQgetisnull(m_result, row, column) != 0;
}

QString PgResult::textAt(int row, int column) const
{
    // libpq hands out an empty string for NULL and for empty text alike, so NULL has to be asked
    // for separately. It comes back as a null QString.
    if (isNull(row, column))
        return {};
    return QString::fromUtf8(PQgetvalue(m_result, row, column), PQgetlength(m_result, row, column));
}

std::int64_t PgResult::int64At(int row, int column) const
{
    // NULL reads as 0, so a caller that must tell the two apart asks isNull() first.
    if (isNull(row, column))
        return 0;
    return QByteArray(PQgetvalue(m_result, row, column)).toLongLong();
}

bool PgResult::isTrueAt(int row, int column) const
{
    return !isNull(row, column) && *PQgetvalue(m_result, row, column) == 't';
}

QByteArray PgResult::bytesAt(int row, int column) const
{
    if (isNull(row, column))
        return {};
    const char* value = PQgetvalue(m_result, row, column);
    // Format 1 is binary, where the bytes can be copied as they are.
    if (PQfformat(m_result, column) == 1)
        return QByteArray(value, PQgetlength(m_result, row, column));
    // Text results carry bytea in its escaped form.
    std::size_t length = 0;
    unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(value), &length);
    if (!bytes)
        throw AppError(QStringLiteral("недостаточно памяти"));
    // The unescaped bytes belong to libpq, so they are copied before PQfreemem gives them back.
    QByteArray result(reinterpret_cast<const char*>(bytes), qsizetype(length));
    PQfreemem(bytes);
    return result;
}

std::int64_t PgResult::changes() const
{
    // PQcmdTuples gives an empty string for a command that counts no rows, which becomes 0.
    return QByteArray(PQcmdTuples(m_result)).toLongLong();
}

QString PgResult::columnName(int column) const
{
    return QString::fromUtf8(PQfname(m_result, column));
}

unsigned int PgResult::columnType(int column) const
{
    return PQftype(m_result, column);
}

std::string_view PgResult::valueView(int row, int column) const
{
    // The view points into the result and is good only while that lives. NULL shows as an empty
    // view.
    return std::string_view(
        PQgetvalue(m_result, row, column), std::size_t(PQgetlength(m_result, row, column)));
}

PgConnection PgConnection::connect(const QString& address)
{
    const QByteArray conninfo = address.toUtf8();
    // The address may name any keyword; the encoding and our name are always ours.
    const std::array<const char*, 4> keywords { "dbname", "client_encoding", "application_name",
        nullptr };
    const std::array<const char*, 4> values { conninfo.constData(), "UTF8", "virel-traffic",
        nullptr };
    // Left to itself, OpenSSL asks on the terminal for the passphrase of an encrypted
    // client key, which blocks a run from cron for good; libpq's own answer gives the
    // sslpassword of the connection string or none, and the key is then refused.
    static const bool noKeyQuestion = [] {
        // The hook holds for the whole process, so it is set once, ahead of the first connection.
        PQsetSSLKeyPassHook_OpenSSL(PQdefaultSSLKeyPassHook_OpenSSL);
        return true;
    }();
    Q_UNUSED(noKeyQuestion);
    // The final 1 has libpq read the value under dbname as a whole connection string. Keywords
    // later in the array override what that string says, which is why dbname comes first.
    pg_conn* conn = PQconnectdbParams(keywords.data(), values.data(), 1);
    if (!conn)
        throw AppError(QStringLiteral("недостаточно памяти"));
    if (PQstatus(conn) != CONNECTION_OK) {
        // The message belongs to the connection, so it is copied before PQfinish. A connection
        // that failed must be finished as well.
        const QString reason = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
        PQfinish(conn);
        throw AppError(QStringLiteral("Нет подключения к серверу PostgreSQL: %1").arg(reason));
    }
    // The server's notices (a table that was not there to drop) are not the user's.
    PQsetNoticeProcessor(
        conn, [](void*, const char*) {}, nullptr);
    return PgConnection(conn);
}

PgConnection::PgConnection(pg_conn* conn)
    : m_conn(conn)
    , m_cancel(std::make_shared<PgCanceller::State>())
{
    // PQgetCancel may give null; cancelRunning() then returns false and statements run as usual.
    m_cancel->cancel = PQgetCancel(conn);
}

PgConnection::PgConnection(PgConnection&& other) noexcept
    : m_conn(std::exchange(other.m_conn, nullptr))
    , m_cancel(std::move(other.m_cancel))
{
}

PgConnection& PgConnection::operator=(PgConnection&& other) noexcept
{
    if (this != &other) {
        // The connection held until now is closed first, or its handle would be lost.
        close();
        m_conn = std::exchange(other.m_conn, nullptr);
        m_cancel = std::move(other.m_cancel);
    }
    return *this;
}

PgConnection::~PgConnection()
{
    close();
}

// Releases the cancel object before the connection ends, so a later cancel request finds null and
// returns false. After a move both members are null and nothing happens, which also makes a
// repeated close harmless.
void PgConnection::close()
{
    if (m_cancel)
        m_cancel->release();
    if (m_conn)
        PQfinish(std::exchange(m_conn, nullptr));
}

void PgConnection::checkOpen() const
{
    if (!m_conn)
        throw AppError(QStringLiteral("подключение к серверу PostgreSQL закрыто"));
}

PgResult PgConnection::checked(pg_result* raw) const
{
    // Owns the raw result from here on, so the throw below frees it too.
    PgResult result(raw);
    // libpq returns null when it lacks memory or could not send the command. The reason then comes
    // from the connection, as there is no result to ask.
    const ExecStatusType status = raw ? PQresultStatus(raw) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        return result;
    const QString reason = raw && *PQresultErrorMessage(raw)
        ? QString::fromUtf8(PQresultErrorMessage(raw)).trimmed()
        : QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
    // Cause::Busy tells the caller that trying again may help.
    const bool conflict = raw && isConflict(PQresultErrorField(raw, PG_DIAG_SQLSTATE));
    throw AppError(reason, conflict ? AppError::Cause::Busy : AppError::Cause::Other);
}

PgResult PgConnection::run(std::string_view sql, const QVariantList& values)
{
    checkOpen();
    // A string_view need not end in a zero byte, which libpq relies on, hence the copy.
    const std::string text(sql);
    const BoundValues bound(values);
    // Marked only once the values are laid out, and until checked() is done, so a cancel is not
    // spent on the preparation. The final 0 below asks for results in text form.
    const Running running(m_cancel);
    return checked(PQexecParams(m_conn, text.c_str(), bound.count(), bound.types(), bound.values(),
        bound.lengths(), bound.formats(), 0));
}

void PgConnection::runScript(std::string_view sql)
{
    checkOpen();
    const Running running(m_cancel);
    // PQexec takes several commands separated by semicolons, which run() does not, but no values
    // can be bound. The server runs them as one transaction unless the script has its own BEGIN or
    // COMMIT.
    checked(PQexec(m_conn, std::string(sql).c_str()));
}

void PgConnection::prepare(const std::string& name, std::string_view sql)
{
    checkOpen();
    const Running running(m_cancel);
    // No parameter types are given, so the server infers them all; runPrepared() therefore passes
    // none either.
    checked(PQprepare(m_conn, name.c_str(), std::string(sql).c_str(), 0, nullptr));
}

PgResult PgConnection::runPrepared(const std::string& name, const QVariantList& values)
{
    checkOpen();
    const BoundValues bound(values);
    const Running running(m_cancel);
    return checked(PQexecPrepared(
        m_conn, name.c_str(), bound.count(), bound.values(), bound.lengths(), bound.formats(), 0));
}

int PgResult::parameterCount() const
{
    // Filled only in a result of describePrepared(), as is the type of a parameter.
    return PQnparams(m_result);
}

unsigned int PgResult::parameterType(int parameter) const
{
    return PQparamtype(m_result, parameter);
}

PgResult PgConnection::runWith(std::string_view sql, const PgParameters& parameters)
{
    checkOpen();
    const std::string text(sql);
    const Running running(m_cancel);
    // The arrays are the caller's and are read in place, so they must stay valid until this
    // returns.
    return checked(PQexecParams(m_conn, text.c_str(), parameters.count, parameters.types,
        parameters.values, parameters.lengths, parameters.formats, 0));
}

PgResult PgConnection::runPreparedWith(const std::string& name, const PgParameters& parameters)
{
    checkOpen();
    const Running running(m_cancel);
    return checked(PQexecPrepared(m_conn, name.c_str(), parameters.count, parameters.values,
        parameters.lengths, parameters.formats, 0));
}

PgResult PgConnection::describePrepared(const std::string& name)
{
    checkOpen();
    const Running running(m_cancel);
    return checked(PQdescribePrepared(m_conn, name.c_str()));
}

bool PgConnection::inTransaction() const
{
    const PGTransactionStatusType status = m_conn ? PQtransactionStatus(m_conn) : PQTRANS_IDLE;
    // A transaction that failed still counts until it is rolled back, while a closed connection
    // counts as having none.
    return status == PQTRANS_INTRANS || status == PQTRANS_INERROR;
}

std::shared_ptr<void> PgConnection::markRunning()
{
    // The pointer to void keeps the deleter of Running, so dropping the last copy ends the mark.
    // It must be dropped before the connection's state goes.
    return std::make_shared<Running>(m_cancel);
}

void PgConnection::copyIn(std::string_view copySql, const std::function<QByteArray()>& nextChunk)
{
    PgCopyIn copy(*this, copySql);
    // An empty chunk ends the data, so nextChunk must not return one while rows are still to come.
    for (QByteArray chunk = nextChunk(); !chunk.isEmpty(); chunk = nextChunk())
        copy.send(chunk);
    copy.finish();
}

} // namespace virel
