#include "reports/UserNames.h"

#include "store/Database.h"
#include "store/ResultSet.h"

namespace virel {
namespace {

QStringList names(Database& database, std::string_view sql)
{
    QStringList texts;
    const ResultSet result = ResultSet::query(database, sql);
    for (const QVariantList& row : result.rows())
        texts << row.first().toString();
    return texts;
}

} // namespace

QString userNamesSeparator()
{
    return QString(23, u'-');
}

// Names that differ only in letter case, in any script, are one user (lower() is the
// store's, which folds every script), shown as the first of its spellings.
QStringList loadUserNames(Database& database)
{
    QStringList list = names(database,
        "select min(domainname) from IPandDomain where domainname not like '%.%' "
        "group by lower(domainname) order by lower(domainname)");
    if (list.isEmpty())
        return list;
    list << userNamesSeparator();
    list << names(database,
        "select min(domainname) from IPandDomain where domainname not like '%[0-9].[0-9]%' "
        "and domainname not like '%[0-9].%' and domainname not like '%.[0-9]%' "
        "group by lower(domainname) order by lower(domainname)");
    return list;
}

} // namespace virel
