#pragma once

#include "store/Database.h"
#include "store/DaySummaries.h"

#include <QString>

namespace virel {

// The schema version this build writes and reads, kept in PRAGMA user_version so a
// later build can upgrade an older database step by step.
inline constexpr int kSchemaVersion = 4;

// The three below work on a server store too: there each makes the tables on an empty
// database, or checks and keeps the ones there, as ensureServerSchema does
// (server/ServerSchema.h), under the server's writer lock.

// Creates both tables and their indexes in one transaction on an empty database.
void createSchema(Database& database);

// Throws AppError when the file does not hold the traffic tables with their
// columns in the expected order, or was written by a newer build.
void checkSchema(Database& database);

// Brings a database written by an older build up to kSchemaVersion, in one
// transaction; the two traffic tables themselves never change. Reaching version 4
// builds the day summaries from every record, which takes a while on a large file:
// `progress` is called with each day as it is summarised.
void upgradeSchema(Database& database, const SummaryProgress& progress = {});

// Makes a new database file at `path` from the empty template at `templatePath`, or
// from the schema alone when there is no template, and opens it, brought up to
// kSchemaVersion. The file gets its name only whole and never takes the place of a
// file of that name. Throws AppError, and leaves no file at `path`, when it cannot or
// the template holds no traffic database (the message then names the template).
Database createDatabase(const QString& path, const QString& templatePath, Database::Journal journal,
    const SummaryProgress& progress = {});

// Opens the working database. A missing file is first made from the empty template
// (or from the schema alone when the template is missing too), so a new
// installation just works; an existing file is never replaced.
Database openWorkingDatabase(
    const QString& path, const QString& templatePath, const SummaryProgress& progress = {});

// Opens the store at `location`: a file as openWorkingDatabase does, or a server store
// with its tables made or checked.
Database openStore(const StoreLocation& location, const QString& templatePath,
    const SummaryProgress& progress = {});

} // namespace virel
