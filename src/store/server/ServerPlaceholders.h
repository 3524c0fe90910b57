#pragma once

#include <string>
#include <string_view>

namespace virel {

// SQL text written with SQLite's placeholders as PostgreSQL takes it: each `?` becomes
// the next number ($1, $2...: one more than the largest so far, as SQLite counts) and
// each `?NNN` becomes $NNN. A question mark inside a quoted text ('?'), a quoted name
// ("a?"), a dollar-quoted body or a comment stays as it is.
struct ServerSqlText {
    std::string sql;
    // The largest parameter number the text uses: how many values it takes.
    int parameterCount = 0;
};

ServerSqlText serverPlaceholders(std::string_view sql);

} // namespace virel
