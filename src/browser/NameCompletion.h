#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace virel {

class Database;
struct PrefixRange;

// Finds the host names that complete the beginning typed into an address filter box.
class NameCompletion {
public:
    explicit NameCompletion(Database& database)
        : m_database(database)
    {
    }

    // The DomainName of every address-name pair that matches `typed` followed by "%" in
    // the store's like() (letter case ignored, Cyrillic included), in ascending order of
    // the name with letter case ignored in every script as well (names that fold alike
    // in the column's own order). A name stored for several addresses comes once per
    // address.
    // The rows are read completely and nothing stays open after the call.
    QStringList namesBeginningWith(const QString& typed);

    // The plan of the statement namesBeginningWith(typed) runs (for its first range),
    // one line per step as store/QueryPlan.h gives it.
    QStringList queryPlan(const QString& typed);

private:
    std::optional<std::vector<PrefixRange>> ranges(const QString& typed);

    Database& m_database;
};

} // namespace virel
