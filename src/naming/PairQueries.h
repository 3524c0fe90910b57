#pragma once

#include "store/ResultSet.h"

#include <QString>

namespace virel {

class Database;

// The address-name window's list: every pair with all its columns, the key column
// first, in text order of the address (192.168.1.10 before 192.168.1.9), letter case
// ignored in every script.
ResultSet pairList(Database& database);

// The pairs without a name (the name is the address itself) whose address matches an
// Access-style mask such as 192.168.1.%, in the same order and with the same columns.
ResultSet unnamedPairs(Database& database, const QString& mask);

} // namespace virel
