#include "naming/PairQueries.h"

#include "store/Database.h"
#include "store/SqlDialect.h"

namespace virel {

ResultSet pairList(Database& database)
{
    // lower() is the store's, which folds every script (the column folds only A to Z).
    const SqlDialect sql = SqlDialect::of(database);
    return ResultSet::query(
        database, "select * from IPandDomain order by " + sql.foldedOrder("RealIP") + ", id");
}

ResultSet unnamedPairs(Database& database, const QString& mask)
{
    // Without a name means exactly the address: the columns themselves ignore case.
    const SqlDialect sql = SqlDialect::of(database);
    return ResultSet::query(database,
        "select * from IPandDomain where " + sql.like("RealIP", false, "?1") + " and DomainName = "
            + sql.binary("RealIP") + " order by " + sql.foldedOrder("RealIP") + ", id",
        { sql.likeValue(mask) });
}

} // namespace virel
