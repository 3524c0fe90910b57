#pragma once

#include <QString>

#include <optional>

namespace virel {

// Where the traffic store lives when a site keeps it on a PostgreSQL server instead of
// in base.mdb: database.ini in the app folder holds a libpq connection string
// ("host=db1 dbname=virel user=traffic") or a service name ("virel", read as
// "service=virel"). Lines that are empty or start with # or ; are comments; the other
// lines together make the connection string.
//
// Passwords never live in our files: libpq reads them from ~/.pgpass, the file PGPASSFILE
// names, or the service file. A connection string that carries one is refused.
//
// Returns nothing when `file` does not exist (the store is base.mdb). Throws AppError
// with the reason when the file cannot be read, holds no connection, holds one libpq
// cannot parse, or holds a password.
std::optional<QString> readServerAddress(const QString& file);

// The same checks for a connection string given directly (tests, a command's option).
QString checkedServerAddress(const QString& text, const QString& origin);

} // namespace virel
