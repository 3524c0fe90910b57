#include "naming/PairQueries.h"

#include "store/Database.h"

namespace virel {

ResultSet pairList(Database& database)
{
    return ResultSet::query(database, "select * from IPandDomain order by RealIP, id");
}

ResultSet unnamedPairs(Database& database, const QString& mask)
{
    // Without a name means exactly the address: the columns themselves ignore case.
    return ResultSet::query(database,
        "select * from IPandDomain where RealIP like ?1 "
        "and DomainName = RealIP collate binary order by RealIP, id",
        { mask });
}

} // namespace virel
