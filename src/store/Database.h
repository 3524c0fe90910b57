#pragma once

#include "store/BusyWait.h"
#include "store/Statement.h"

#include <QString>
#include <QVariantList>

#include <cstdint>
#include <memory>
#include <string_view>

struct sqlite3;

namespace virel {

// One open connection to a traffic database file. Every connection matches text
// patterns and folds letter case with lower() the way the application's queries
// expect (see AccessLike.h).
class Database {
public:
    enum class OpenMode { ExistingFile, CreateIfMissing };

    static Database open(const QString& path, OpenMode mode = OpenMode::ExistingFile);

    Database() = default;
    Database(Database&& other) noexcept;
    Database& operator=(Database&& other) noexcept;
    Database(Database&) = delete;
    Database& operator=(Database&) = delete;
    ~Database();

    bool isOpen() const { return m_db != nullptr; }
    const QString& path() const { return m_path; }
    void close();

    Statement prepare(std::string_view sql);
    // Runs SQL text without values, possibly several statements (schema, pragmas).
    void runScript(std::string_view sql);
    // Runs one statement that changes rows, with its values bound.
    void execute(std::string_view sql, const QVariantList& values = {});
    std::int64_t lastInsertRowId() const;
    // Rows the latest INSERT, UPDATE or DELETE changed.
    std::int64_t changes() const;

    sqlite3* handle() const { return m_db; }

    // A transaction about to begin gets the whole wait for other programs' locks again
    // (see BusyWait.h).
    void renewBusyWait();

private:
    sqlite3* m_db = nullptr;
    std::unique_ptr<BusyWait> m_busyWait;
    QString m_path;
};

} // namespace virel
