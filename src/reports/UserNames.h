#pragma once

#include <QStringList>

namespace virel {

class Database;

// The names the report window offers as users, from the address-name table: the
// names without a full stop, then a separator line and the names in which no full
// stop touches a digit (the first ones again among them). Nothing at all when no
// name is free of full stops.
QStringList loadUserNames(Database& database);

// The line between the two groups of names: 23 hyphens.
QString userNamesSeparator();

} // namespace virel
