#pragma once

#include "store/BusyWait.h"
#include "store/Statement.h"
#include "store/StoreLocation.h"

#include <QString>
#include <QVariantList>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string_view>

struct sqlite3;

namespace virel {

class JobControl;
class PgConnection;
struct ServerSession;

// One open connection to a traffic store: a database file (SQLite), or a database on a
// PostgreSQL server (connect() with a server location). Both take the same SQL text
// where their dialects agree (placeholders included, see Statement.h) and the same
// calls; what only a file has is marked so below.
//
// A database file: one open connection to a traffic database file. Every connection matches text
// patterns and folds letter case with lower() the way the application's queries
// expect (see AccessLike.h).
//
//
// A database is kept in write-ahead logging: a reader (a report, the grid) never makes
// a writer (an import) wait or fail, nor a writer a reader, whichever process each is
// in. The last connection to close folds the log back into the file and removes it,
// so a closed database is one complete file. This needs a local disk: the log's index
// lives in shared memory that network file systems do not share between computers.
class Database {
public:
    enum class OpenMode { ExistingFile, CreateIfMissing };
    // Rollback is for a file only this connection writes, in one long transaction (a
    // new database being built): its writes then reach the file once, not twice.
    enum class Journal { WriteAhead, Rollback };
    // The pages a connection keeps in memory: room for the indexes a report or the grid
    // walks through. A long piece of work may hold more for a while (see WorkCache.h).
    static constexpr std::int64_t kCacheBytes = std::int64_t(32) << 20;

    static Database open(const QString& path, OpenMode mode = OpenMode::ExistingFile,
        Journal journal = Journal::WriteAhead);
    // The store at `location`: an existing file opened as open() does, or a connection
    // to the server. Throws AppError when it cannot (the server's reason included).
    static Database connect(const StoreLocation& location);
    // A connection that is the only one to `path`, of any process, and keeps it so
    // until it is closed: the file is taken out of write-ahead logging and locked
    // exclusively, so it can be renamed over or away without a reader of another
    // process being left on a log that no longer matches its file. Throws AppError
    // (busy) at once while another connection has the file open. A file only.
    static Database openAlone(const QString& path);

    Database() = default;
    Database(Database&& other) noexcept;
    Database& operator=(Database&& other) noexcept;
    Database(Database&) = delete;
    Database& operator=(Database&) = delete;
    ~Database();

    bool isOpen() const;
    // The database file; empty for a server store.
    const QString& path() const { return m_path; }
    bool isServer() const { return m_server != nullptr; }
    // Where the store is, for another connection to it (a reader of its own).
    StoreLocation location() const;
    // The server connection of a server store, for what only a server has (its schema,
    // its writers' lock); throws AppError on a file.
    PgConnection& serverConnection();
    void close();

    // Both throw AppError on a closed connection, as on SQL that fails.
    Statement prepare(std::string_view sql);
    // Runs SQL text without values, possibly several statements (schema, pragmas).
    void runScript(std::string_view sql);
    // Runs one statement that changes rows, with its values bound.
    void execute(std::string_view sql, const QVariantList& values = {});
    // The key the latest INSERT on this connection gave its row. On a server: the value
    // the connection last took from a sequence (lastval()), 0 before any INSERT; a query
    // that needs the key of one particular row reads it with RETURNING id, which both
    // engines take.
    std::int64_t lastInsertRowId() const;
    // Rows the latest INSERT, UPDATE or DELETE changed.
    std::int64_t changes() const;
    // Writes the whole database as it stands at one moment into the file at `target`,
    // made or overwritten; writers of other connections go on meanwhile, and what sits
    // in the log still counts, so the copy is whole where a copy of the file's bytes
    // would not be. The copy is not synced to the disk: that is the caller's to do.
    // A file only: throws AppError on a server store.
    void copyTo(const QString& target);

    // Whether the file is kept in write-ahead logging (a read-only file may not be):
    // only then can a read stay open for long without holding writers up. A server
    // store answers true: there no reader ever holds a writer up.
    bool isWriteAhead();

    // The file's SQLite connection; null on a server store.
    sqlite3* handle() const { return m_db; }

    // A transaction about to begin gets the whole wait for other programs' locks again
    // (see BusyWait.h). Does nothing on a server store, whose writers wait for the
    // server's writer lock instead (see server/ServerWriterLock.h).
    void renewBusyWait();

    // How a writing transaction of a server store waits while another writer (another
    // desktop's import, say) holds the store's writer lock: `control` is told
    // `waitingText` (unless empty) as its progress, and a stop request ends the wait at
    // once with JobStopped; nullptr ends the setting. `control` must outlive it. Does
    // nothing on a file, whose writers wait in SQLite's busy wait (and for the folder's
    // writer lock, which the window shows and stops alike).
    void setWriterWait(JobControl* control, const QString& waitingText = {});
    // Takes the writer lock of a server store for the transaction begun on it, waiting
    // as setWriterWait() says (see server/ServerWriterLock.h).
    void takeServerWriterLock();

    // How long each connection opened from now on, in any thread, waits in all for other
    // programs' locks in one transaction: 5 s unless a test shortens it, so a test of a
    // blocked writer or reader need not wait the whole time out.
    static void setBusyAllowance(std::chrono::milliseconds allowance);
    static std::chrono::milliseconds busyAllowance();
    // How long a writing transaction of a server store, in any thread, waits for another
    // writer's writer lock from now on: a minute unless a test shortens it.
    static void setServerWriterAllowance(std::chrono::milliseconds allowance);
    static std::chrono::milliseconds serverWriterAllowance();

private:
    enum class Access { Shared, ReadOnlyAsItStands };
    static Database openOnce(const QString& path, OpenMode mode, Journal journal, Access access);
    // Throws AppError when the connection is closed.
    void requireOpen() const;
    bool holdsTraffic();
    // Whether the file's name now leads to another file than the one this connection
    // has open: a database was renamed over it since (see openAlone).
    bool fileHasMoved() const;

    sqlite3* m_db = nullptr;
    std::unique_ptr<BusyWait> m_busyWait;
    QString m_path;
    // Set while this connection shares the file's write-ahead log (see LastClose.h).
    QString m_logKey;
    // Set instead of m_db on a server store.
    std::shared_ptr<ServerSession> m_server;
};

} // namespace virel
