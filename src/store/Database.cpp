#include "store/Database.h"

#include "core/MessageQuote.h"
#include "core/StoreError.h"
#include "store/AccessLike.h"
#include "store/BusyWait.h"
#include "store/SqliteError.h"

#include <QFileInfo>

#include <sqlite3.h>

#include <string>
#include <utility>

namespace virel {

namespace {
// Long enough for the report window's connection to wait out a running import's
// commit, short enough that an import meeting a reader that keeps reading gives up soon.
constexpr int kBusyTimeoutMs = 5000;
constexpr int kCacheKiB = 32 * 1024;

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
} // namespace

Database Database::open(const QString& path, OpenMode mode)
{
    if (mode == OpenMode::ExistingFile && !QFileInfo(path).isFile())
        throw StoreError(QStringLiteral("no such file: %1").arg(quoteForMessage(path)));

    configureSqliteOnce();
    Database database;
    database.m_path = path;
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    if (mode == OpenMode::CreateIfMissing)
        flags |= SQLITE_OPEN_CREATE;
    const QByteArray file = path.toUtf8();
    if (sqlite3_open_v2(file.constData(), &database.m_db, flags, nullptr) != SQLITE_OK) {
        const QString reason = database.m_db ? QString::fromUtf8(sqlite3_errmsg(database.m_db))
                                             : QStringLiteral("out of memory");
        throw StoreError(reason);
    }
    sqlite3_extended_result_codes(database.m_db, 1);
    database.m_busyWait = std::make_unique<BusyWait>(database.m_db, kBusyTimeoutMs);
    // Room for the indexes an import of a large log walks through at random.
    database.runScript("PRAGMA cache_size = -" + std::to_string(kCacheKiB));
    if (registerAccessLike(database.m_db) != SQLITE_OK
        || registerCaseFoldingLower(database.m_db) != SQLITE_OK)
        throw StoreError(QString::fromUtf8(sqlite3_errmsg(database.m_db)));
    // Reading the schema makes a file that is not a database fail here, not later.
    database.runScript("SELECT count(*) FROM sqlite_master");
    return database;
}

Database::Database(Database&& other) noexcept
    : m_db(std::exchange(other.m_db, nullptr))
    , m_busyWait(std::move(other.m_busyWait))
    , m_path(std::move(other.m_path))
{
}

Database& Database::operator=(Database&& other) noexcept
{
    if (this != &other) {
        close();
        m_db = std::exchange(other.m_db, nullptr);
        m_busyWait = std::move(other.m_busyWait);
        m_path = std::move(other.m_path);
    }
    return *this;
}

Database::~Database()
{
    close();
}

void Database::close()
{
    if (m_db) {
        // Statements are owned by their callers and finalized first; v2 waits for any
        // that are still alive instead of failing.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        m_busyWait.reset();
    }
}

void Database::renewBusyWait()
{
    if (m_busyWait)
        m_busyWait->renew();
}

Statement Database::prepare(std::string_view sql)
{
    return Statement(m_db, sql);
}

void Database::runScript(std::string_view sql)
{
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

std::int64_t Database::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

std::int64_t Database::changes() const
{
    return sqlite3_changes64(m_db);
}

} // namespace virel
