#include "store/Database.h"

#include "core/AppError.h"
#include "core/FileFailure.h"
#include "core/MessageQuote.h"
#include "store/AccessLike.h"
#include "store/BusyWait.h"
#include "store/LastClose.h"
#include "store/ServerStatement.h"
#include "store/SqliteError.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <sqlite3.h>

#include <atomic>
#include <string>
#include <utility>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace virel {

namespace {
// Long enough for the report window's connection to wait out a running import's
// commit, short enough that an import meeting a reader that keeps reading gives up soon.
constexpr int kBusyTimeoutMs = 5000;
std::atomic<int> busyAllowanceMs { kBusyTimeoutMs };
// A server store's writer waits this long for another desktop's writer (an import of a
// whole day's log, an archive run) before it gives up.
constexpr int kServerWriterWaitMs = 60000;
std::atomic<int> serverWriterAllowanceMs { kServerWriterWaitMs };
// A log that a window's long open connection keeps from being removed is cut back to
// this size after each checkpoint, so it does not keep the size of the largest import.
constexpr int kLogSizeLimit = 64 << 20;
// Openings that may meet a database renamed over their file in between.
constexpr int kOpenAttempts = 3;

// Once per process, before SQLite starts: its allocation statistics take a global
// lock on every allocation, and nothing here reads them.
void configureSqliteOnce()
{
    static const bool configured = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return true;
    }();
    (void)configured;
}
// Which file a name leads to now, to tell that it was renamed over; 0 where the
// platform cannot say (Windows never renames over an open database).
std::uint64_t fileIdentity(const QString& path)
{
#ifndef _WIN32
    struct stat info { };
    if (::stat(QFile::encodeName(path).constData(), &info) == 0)
        return std::uint64_t(info.st_ino) ^ (std::uint64_t(info.st_dev) << 40);
#else
    Q_UNUSED(path);
#endif
    return 0;
}

// lastval() fails on a connection that took no value from a sequence yet (an INSERT
// into ResumePoint, whose key is given), and a failure inside a transaction would end
// it: asked under a savepoint there, so such a failure answers 0 and harms nothing.
std::int64_t serverLastInsertKey(ServerSession& session)
{
    if (!session.inserted || !session.connection.isOpen())
        return 0;
    PgConnection& server = session.connection;
    const bool guarded = server.inTransaction();
    if (guarded)
        server.runScript("SAVEPOINT virel_last_key");
    try {
        const std::int64_t key = server.run("SELECT lastval()").int64At(0, 0);
        if (guarded)
            server.runScript("RELEASE SAVEPOINT virel_last_key");
        return key;
    } catch (const AppError&) {
        if (guarded)
            server.runScript(
                "ROLLBACK TO SAVEPOINT virel_last_key; RELEASE SAVEPOINT virel_last_key");
        return 0;
    }
}

} // namespace

Database Database::open(const QString& path, OpenMode mode, Journal journal)
{
    if (mode == OpenMode::ExistingFile && !QFileInfo(path).isFile())
        throw AppError(QStringLiteral("no such file: %1").arg(quoteForMessage(path)));
    // An archive run may rename its new database over the file between this process
    // opening the old one and reading it; such a connection is dropped before it reads
    // or writes anything through the log that the new file's connections share.
    for (int attempt = 1;; ++attempt) {
        Database database;
        const std::uint64_t opened = fileIdentity(path);
        try {
            database = openOnce(path, mode, journal, Access::Shared);
        } catch (const AppError&) {
            // Set up on the old file just as it was renamed over (its switch to the log
            // then fails as a write to a moved file): open the new one instead.
            if (attempt < kOpenAttempts && fileIdentity(path) != opened)
                continue;
            // SQLite reads a logged file only with the log's index beside it, which a
            // user who may not write the file (or its folder) cannot make. Such a user
            // cannot change the file either, so it is read as it stands, unlocked.
            const QFileInfo file(path);
            if (file.isWritable() && QFileInfo(file.absolutePath()).isWritable())
                throw;
            return openOnce(path, mode, journal, Access::ReadOnlyAsItStands);
        }
        if (!database.fileHasMoved() || attempt == kOpenAttempts)
            return database;
    }
}

Database Database::connect(const StoreLocation& location)
{
    if (!location.isServer())
        return open(location.path);
    Database database;
    database.m_server = std::make_shared<ServerSession>();
    database.m_server->connection = PgConnection::connect(location.serverAddress);
    database.m_server->address = location.serverAddress;
    return database;
}

StoreLocation Database::location() const
{
    return m_server ? StoreLocation::server(m_server->address) : StoreLocation::file(m_path);
}

bool Database::isOpen() const
{
    return m_db != nullptr || (m_server && m_server->connection.isOpen());
}

PgConnection& Database::serverConnection()
{
    if (!m_server)
        throw AppError(QStringLiteral("the store is a database file, not on a server"));
    requireOpen();
    return m_server->connection;
}

Database Database::openOnce(const QString& path, OpenMode mode, Journal journal, Access access)
{
    configureSqliteOnce();
    Database database;
    database.m_path = path;
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    if (mode == OpenMode::CreateIfMissing)
        flags |= SQLITE_OPEN_CREATE;
    QByteArray file = path.toUtf8();
    if (access == Access::ReadOnlyAsItStands) {
        flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI;
        file = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded() + "?immutable=1";
    }
    if (sqlite3_open_v2(file.constData(), &database.m_db, flags, nullptr) != SQLITE_OK) {
        const QString reason = database.m_db ? QString::fromUtf8(sqlite3_errmsg(database.m_db))
                                             : QStringLiteral("out of memory");
        throw AppError(reason);
    }
    sqlite3_extended_result_codes(database.m_db, 1);
    database.m_busyWait = std::make_unique<BusyWait>(database.m_db, busyAllowanceMs.load());
    database.runScript("PRAGMA cache_size = -" + std::to_string(kCacheBytes / 1024));
    if (registerAccessLike(database.m_db) != SQLITE_OK
        || registerCaseFoldingLower(database.m_db) != SQLITE_OK)
        throw AppError(QString::fromUtf8(sqlite3_errmsg(database.m_db)));
    // Reading the schema makes a file that is not a database fail here, not later.
    database.runScript("SELECT count(*) FROM sqlite_master");
    if (journal == Journal::Rollback) {
        database.runScript("PRAGMA journal_mode = DELETE");
    } else if (sqlite3_db_readonly(database.m_db, "main") == 0 && database.holdsTraffic()) {
        // Only a traffic database is switched: a file of another program stays as it
        // is, and a new one gets its schema first, since its page size can no longer
        // change once it logs ahead. A read-only file is read as it is.
        // The switch needs the file to itself and does not wait for it: while another
        // connection writes a file still in rollback mode (one just made from the
        // template), this connection works in that mode, and a later opening switches.
        try {
            database.runScript("PRAGMA journal_mode = WAL; PRAGMA journal_size_limit = "
                + std::to_string(kLogSizeLimit));
        } catch (const AppError& error) {
            if (!error.isBusy())
                throw;
        }
    }
    if (access == Access::Shared && database.isWriteAhead())
        database.m_logKey = noteLoggedConnectionOpened(path);
    return database;
}

Database Database::openAlone(const QString& path)
{
    // Leaving write-ahead logging needs every other connection gone: one that is still
    // open makes the switch fail as busy (SQLite does not wait for that lock).
    try {
        Database database = open(path, OpenMode::ExistingFile, Journal::Rollback);
        database.runScript("BEGIN EXCLUSIVE");
        return database;
    } catch (const AppError& error) {
        if (!error.isBusy())
            throw;
        throw AppError(
            QStringLiteral("%1 is open in another program (a report, say); try again when "
                           "it has finished")
                .arg(path),
            AppError::Cause::Busy);
    }
}

bool Database::holdsTraffic()
{
    Statement count = prepare("SELECT count(*) FROM sqlite_master WHERE type = 'table' "
                              "AND name IN ('Statistic', 'IPandDomain')");
    const bool both = count.step() && count.int64At(0) == 2;
    count.reset();
    return both;
}

bool Database::isWriteAhead()
{
    if (m_server)
        return true;
    Statement mode = prepare("PRAGMA journal_mode");
    const bool wal = mode.step() && mode.utf8At(0) == "wal";
    mode.reset();
    return wal;
}

bool Database::fileHasMoved() const
{
    int moved = 0;
    sqlite3_file_control(m_db, "main", SQLITE_FCNTL_HAS_MOVED, &moved);
    return moved != 0;
}

Database::Database(Database&& other) noexcept
    : m_db(std::exchange(other.m_db, nullptr))
    , m_busyWait(std::move(other.m_busyWait))
    , m_path(std::move(other.m_path))
    , m_logKey(std::move(other.m_logKey))
    , m_server(std::move(other.m_server))
{
}

Database& Database::operator=(Database&& other) noexcept
{
    if (this != &other) {
        close();
        m_db = std::exchange(other.m_db, nullptr);
        m_busyWait = std::move(other.m_busyWait);
        m_path = std::move(other.m_path);
        m_logKey = std::move(other.m_logKey);
        m_server = std::move(other.m_server);
    }
    return *this;
}

Database::~Database()
{
    close();
}

void Database::close()
{
    // Statements still alive share the session and fail as closed from now on.
    if (m_server)
        std::exchange(m_server, nullptr)->connection.close();
    if (m_db) {
        // Statements are owned by their callers and finalized first; v2 waits for any
        // that are still alive instead of failing.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        m_busyWait.reset();
        if (!m_logKey.isEmpty())
            noteLoggedConnectionClosed(std::exchange(m_logKey, QString()));
    }
}

void Database::setBusyAllowance(std::chrono::milliseconds allowance)
{
    busyAllowanceMs.store(int(allowance.count()));
}

std::chrono::milliseconds Database::busyAllowance()
{
    return std::chrono::milliseconds(busyAllowanceMs.load());
}

void Database::setServerWriterAllowance(std::chrono::milliseconds allowance)
{
    serverWriterAllowanceMs.store(int(allowance.count()));
}

std::chrono::milliseconds Database::serverWriterAllowance()
{
    return std::chrono::milliseconds(serverWriterAllowanceMs.load());
}

void Database::setWriterWait(JobControl* control, const QString& waitingText)
{
    if (m_server)
        m_server->writerWait = ServerWriterWait { control, control ? waitingText : QString() };
}

void Database::takeServerWriterLock()
{
    virel::takeServerWriterLock(serverConnection(), serverWriterAllowance(), m_server->writerWait);
}

void Database::renewBusyWait()
{
    if (m_busyWait)
        m_busyWait->renew();
}

// SQLite given no connection answers "out of memory", which sends the reader looking in
// the wrong place: a connection that was closed (or moved away) says so instead.
void Database::requireOpen() const
{
    if (isOpen())
        return;
    const QString reason = QStringLiteral("the database connection is closed");
    throw AppError(m_path.isEmpty() ? reason : fileFailureText(m_path, reason));
}

Statement Database::prepare(std::string_view sql)
{
    requireOpen();
    if (m_server)
        return Statement(std::make_unique<ServerStatement>(m_server, sql));
    return Statement(m_db, sql);
}

void Database::runScript(std::string_view sql)
{
    requireOpen();
    if (m_server)
        return m_server->connection.runScript(sql);
    char* error = nullptr;
    const std::string text(sql);
    const int code = sqlite3_exec(m_db, text.c_str(), nullptr, nullptr, &error);
    if (code != SQLITE_OK) {
        const QString message = QString::fromUtf8(error ? error : sqlite3_errmsg(m_db));
        sqlite3_free(error);
        throw sqliteError(m_db, code, message);
    }
}

void Database::execute(std::string_view sql, const QVariantList& values)
{
    Statement statement = prepare(sql);
    statement.bindAll(values);
    statement.run();
}

void Database::copyTo(const QString& target)
{
    requireOpen();
    if (m_server)
        throw AppError(QStringLiteral("a copy of the whole store is made only of a database file"));
    sqlite3* copy = nullptr;
    const QByteArray file = target.toUtf8();
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    int code = sqlite3_open_v2(file.constData(), &copy, flags, nullptr);
    // A copy that fails is thrown away whole, so it needs no journal beside it (which
    // a kill would leave behind); the caller puts it on the disk once it is complete.
    if (code == SQLITE_OK)
        code = sqlite3_exec(
            copy, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
    if (code == SQLITE_OK) {
        // One step copies every page under one read of this database.
        sqlite3_backup* backup = sqlite3_backup_init(copy, "main", m_db, "main");
        code = backup ? sqlite3_backup_step(backup, -1) : sqlite3_errcode(copy);
        const int finished = backup ? sqlite3_backup_finish(backup) : code;
        if (code == SQLITE_DONE)
            code = finished;
    }
    if (code != SQLITE_OK) {
        // Worded while the copy is open, so that a full disk or a size limit is named.
        const QString reason = copy ? QString::fromUtf8(sqlite3_errmsg(copy)) : QString();
        const AppError error = sqliteError(copy, code, fileFailureText(target, reason));
        sqlite3_close(copy);
        throw error;
    }
    if (sqlite3_close(copy) != SQLITE_OK)
        throw fileFailure(target, QStringLiteral("the copy was not closed"));
}

std::int64_t Database::lastInsertRowId() const
{
    if (m_server)
        return serverLastInsertKey(*m_server);
    return sqlite3_last_insert_rowid(m_db);
}

std::int64_t Database::changes() const
{
    if (m_server)
        return m_server->changes;
    return sqlite3_changes64(m_db);
}

} // namespace virel
