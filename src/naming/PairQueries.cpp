#include "naming/PairQueries.h"

#include "store/Database.h"

namespace virel {

ResultSet pairList(Database& database)
{
    // lower() is the store's, which folds every script (the column folds only A to Z).
    return ResultSet::query(database, "select * from IPandDomain order by lower(RealIP), id");
}

ResultSet unnamedPairs(Database& database, const QString& mask)
{
    // Without a name means exactly the address: the columns themselves ignore case.
    return ResultSet::query(database,
        "select * from IPandDomain where RealIP like ?1 "
        "and DomainName = RealIP collate binary order by lower(RealIP), id",
        { mask });
}

} // namespace virel
