#pragma once

#include <QStringList>
#include <QVariantList>

#include <string_view>

namespace virel {

class Database;

// How the store would run `sql` with these values, one line per step as the engine
// describes it: SQLite's EXPLAIN QUERY PLAN details ("SEARCH Statistic USING INDEX
// ..."), or the server's EXPLAIN lines ("Index Scan using ... on statistic_2026_12").
// For tests and benchmarks that check a query is answered through an index.
QStringList queryPlan(Database& database, std::string_view sql, const QVariantList& values = {});

} // namespace virel
