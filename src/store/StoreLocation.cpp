/*
 * Picks where the traffic store lives: an address read from database.ini wins over the database
 * file.
 */
#include "store/StoreLocation.h"

#include "store/server/ServerAddress.h"

namespace virel {

StoreLocation storeLocationOf(const QString& databaseIni, const QString& databaseFile)
{
    if (const std::optional<QString> address = readServerAddress(databaseIni))
        return StoreLocation::server(*address);
    return StoreLocation::file(databaseFile);
}

} // namespace virel
