#pragma once

#include <QString>

namespace virel {

// Where a traffic store lives: a database file (base.mdb), or a database on a
// PostgreSQL server named by a checked libpq connection string (see
// server/ServerAddress.h).
struct StoreLocation {
    QString path;
    QString serverAddress;

    static StoreLocation file(const QString& path) { return { path, {} }; }
    static StoreLocation server(const QString& address) { return { {}, address }; }
    bool isServer() const { return !serverAddress.isEmpty(); }
    // What a message names the store by: the file, or the server's address (which never
    // holds a password, see ServerAddress.h).
    const QString& shownName() const { return isServer() ? serverAddress : path; }
};

// The store of an app folder: the server that `databaseIni` (database.ini) names, or the
// file `databaseFile` when there is no such file, as on every installation that
// configures nothing. Throws AppError when database.ini exists but names no usable
// server (see readServerAddress).
StoreLocation storeLocationOf(const QString& databaseIni, const QString& databaseFile);

} // namespace virel
