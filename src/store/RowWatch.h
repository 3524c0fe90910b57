#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_value;
struct sqlite3_context;

namespace virel {

class Database;

// The values one call of an SQL function of ours receives, read as a Statement's
// columns are read.
class SqlArguments {
public:
    SqlArguments(int count, sqlite3_value** values)
        : m_count(count)
        , m_values(values)
    {
    }

    int count() const { return m_count; }
    bool isNull(int index) const;
    std::int64_t int64At(int index) const;
    // Valid until the call returns.
    std::string_view utf8At(int index) const;

private:
    int m_count;
    sqlite3_value** m_values;
};

// An SQL function of the connection that hands every row it is called for to our code
// and answers true, so one statement that reads many rows feeds a second reckoning in
// the same pass: "... WHERE <range> AND name(columns)" calls it once for each row the
// statement takes, and for no row it leaves out. It stays until this object goes. A
// database file only: on a server store it throws AppError.
class RowWatch {
public:
    using Watch = std::function<void(const SqlArguments& row)>;

    RowWatch(Database& database, std::string name, int argumentCount, Watch watch);
    ~RowWatch();
    RowWatch(const RowWatch&) = delete;
    RowWatch& operator=(const RowWatch&) = delete;

private:
    static void call(sqlite3_context* context, int count, sqlite3_value** values);

    sqlite3* m_db;
    std::string m_name;
    int m_argumentCount;
    Watch m_watch;
};

} // namespace virel
