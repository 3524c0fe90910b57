#include "store/QueryPlan.h"

#include "store/Database.h"

#include <string>

namespace virel {

QStringList queryPlan(Database& database, std::string_view sql, const QVariantList& values)
{
    // The server plans with the values themselves, as it does the query when it runs.
    const bool server = database.isServer();
    Statement plan
        = database.prepare((server ? "EXPLAIN " : "EXPLAIN QUERY PLAN ") + std::string(sql));
    plan.bindAll(values);
    QStringList steps;
    while (plan.step())
        steps << plan.textAt(server ? 0 : 3);
    plan.reset();
    return steps;
}

} // namespace virel
