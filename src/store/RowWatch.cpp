#include "store/RowWatch.h"

#include "core/AppError.h"
#include "store/Database.h"

#include <sqlite3.h>

#include <exception>

namespace virel {

bool SqlArguments::isNull(int index) const
{
    return sqlite3_value_type(m_values[index]) == SQLITE_NULL;
}

std::int64_t SqlArguments::int64At(int index) const
{
    return sqlite3_value_int64(m_values[index]);
}

std::string_view SqlArguments::utf8At(int index) const
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(m_values[index]));
    return text ? std::string_view(text, std::size_t(sqlite3_value_bytes(m_values[index])))
                : std::string_view();
}

RowWatch::RowWatch(Database& database, std::string name, int argumentCount, Watch watch)
    : m_db(database.handle())
    , m_name(std::move(name))
    , m_argumentCount(argumentCount)
    , m_watch(std::move(watch))
{
    // An SQL function of our own code runs in SQLite only; a server store has none.
    if (!m_db)
        throw AppError(QStringLiteral("%1: an SQL function of the program needs a database file")
                           .arg(QString::fromStdString(m_name)));
    // Not deterministic: SQLite then calls it for every row and never once for many.
    if (sqlite3_create_function_v2(m_db, m_name.c_str(), m_argumentCount, SQLITE_UTF8, this,
            &RowWatch::call, nullptr, nullptr, nullptr)
        != SQLITE_OK)
        throw AppError(QString::fromUtf8(sqlite3_errmsg(m_db)));
}

RowWatch::~RowWatch()
{
    sqlite3_create_function_v2(m_db, m_name.c_str(), m_argumentCount, SQLITE_UTF8, nullptr, nullptr,
        nullptr, nullptr, nullptr);
}

void RowWatch::call(sqlite3_context* context, int count, sqlite3_value** values)
{
    auto* self = static_cast<RowWatch*>(sqlite3_user_data(context));
    try {
        self->m_watch(SqlArguments(count, values));
        sqlite3_result_int(context, 1);
    } catch (const std::exception& error) {
        // The statement fails with the reason, as a failure of SQLite's own would.
        sqlite3_result_error(context, error.what(), -1);
    }
}

} // namespace virel
