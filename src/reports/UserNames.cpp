#include "reports/UserNames.h"

#include "store/Database.h"
#include "store/ResultSet.h"
#include "store/SqlDialect.h"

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
    const SqlDialect dialect = SqlDialect::of(database);
    const std::string name = "domainname";
    const std::string grouped
        = " group by " + dialect.folded(name) + " order by " + dialect.foldedOrder(name);
    const std::string first = "select " + dialect.leastSpelling(name) + " from IPandDomain where ";
    QStringList list = names(database, first + dialect.likeConstant(name, "%.%", true) + grouped);
    if (list.isEmpty())
        return list;
    list << userNamesSeparator();
    list << names(database,
        first + dialect.likeConstant(name, "%[0-9].[0-9]%", true) + " and "
            + dialect.likeConstant(name, "%[0-9].%", true) + " and "
            + dialect.likeConstant(name, "%.[0-9]%", true) + grouped);
    return list;
}

} // namespace virel
