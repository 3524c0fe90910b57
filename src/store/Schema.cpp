#include "store/Schema.h"

#include "core/AppError.h"
#include "core/AtomicSave.h"
#include "core/MessageQuote.h"
#include "core/TrafficFields.h"
#include "store/Database.h"
#include "store/DaySummaries.h"
#include "store/Transaction.h"
#include "store/server/ServerSchema.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace virel {
namespace {

// Column order is part of the schema: whole-table reads address columns by position.
// Text columns ignore letter case in comparisons and ordering; dates are wall-clock
// texts "YYYY-MM-DD HH:MM:SS", which sort and compare as text.
constexpr const char* kCreateSql = R"sql(
CREATE TABLE Statistic (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    date TEXT,
    conn TEXT COLLATE NOCASE,
    connipproto TEXT COLLATE NOCASE,
    connrecvif TEXT COLLATE NOCASE,
    connsrcip TEXT COLLATE NOCASE,
    connsrcport INTEGER,
    conndestif TEXT COLLATE NOCASE,
    conndestip TEXT COLLATE NOCASE,
    conndestport INTEGER,
    origsent INTEGER,
    termsent INTEGER,
    rule TEXT COLLATE NOCASE
);
CREATE TABLE IPandDomain (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    RealIP TEXT COLLATE NOCASE,
    DomainName TEXT COLLATE NOCASE
);
CREATE INDEX Statistic_date ON Statistic (date);
CREATE INDEX Statistic_connsrcip ON Statistic (connsrcip);
CREATE INDEX Statistic_conndestip ON Statistic (conndestip);
CREATE INDEX IPandDomain_RealIP ON IPandDomain (RealIP);
CREATE INDEX IPandDomain_DomainName ON IPandDomain (DomainName);
)sql";

// Version 2: where the import keeps its resume point, committed with the records it
// stored, so no crash can separate the two. One row at most; the line it resumed from
// is kept beside the new one to tell a crash before the settings file was rewritten
// from the user's own edit of it.
constexpr const char* kResumePointSql = R"sql(
CREATE TABLE ResumePoint (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    resumeLine BLOB NOT NULL,
    previousLine BLOB NOT NULL
);
)sql";

// Version 3: where the resume line starts in the log and which file the log was (its
// size and, where the platform has them, its inode), so an import resumes at that very
// line even where the log holds the same text more than once. A point kept by an older
// build has none of them (offset -1, size -1, inode 0) and is found by its text.
constexpr const char* kResumePlaceSql = R"sql(
ALTER TABLE ResumePoint ADD COLUMN lineOffset INTEGER NOT NULL DEFAULT -1;
ALTER TABLE ResumePoint ADD COLUMN logSize INTEGER NOT NULL DEFAULT -1;
ALTER TABLE ResumePoint ADD COLUMN logInode INTEGER NOT NULL DEFAULT 0;
)sql";

void setVersion(Database& database, int version)
{
    database.runScript("PRAGMA user_version = " + std::to_string(version));
}

QStringList columnsOf(Database& database, const char* table)
{
    Statement info = database.prepare(std::string("PRAGMA table_info(\"") + table + "\")");
    QStringList names;
    while (info.step())
        names << info.textAt(1);
    return names;
}

int schemaVersion(Database& database)
{
    Statement version = database.prepare("PRAGMA user_version");
    return version.step() ? int(version.int64At(0)) : 0;
}

} // namespace

void createSchema(Database& database)
{
    if (database.isServer())
        return ensureServerSchema(database.serverConnection());
    // Larger pages keep the address indexes shallower: a large import runs markedly
    // faster. It only takes effect on a database without tables yet.
    database.runScript("PRAGMA page_size = 16384");
    Transaction transaction(database);
    database.runScript(kCreateSql);
    database.runScript(kResumePointSql);
    database.runScript(kResumePlaceSql);
    createDaySummaries(database);
    setVersion(database, kSchemaVersion);
    transaction.commit();
}

void upgradeSchema(Database& database, const SummaryProgress& progress)
{
    if (database.isServer())
        return ensureServerSchema(database.serverConnection());
    if (schemaVersion(database) >= kSchemaVersion)
        return;
    Transaction transaction(database);
    // Another process may have upgraded the file while this one waited for the lock.
    const int version = schemaVersion(database);
    if (version < 2)
        database.runScript(kResumePointSql);
    if (version < 3)
        database.runScript(kResumePlaceSql);
    // Version 4: the day summaries (DaySummaries.h), built here from the records.
    if (version < 4) {
        createDaySummaries(database);
        rebuildDaySummaries(database, progress);
    }
    if (version < kSchemaVersion)
        setVersion(database, kSchemaVersion);
    transaction.commit();
}

void checkSchema(Database& database)
{
    if (database.isServer())
        return ensureServerSchema(database.serverConnection());
    const int version = schemaVersion(database);
    if (version > kSchemaVersion)
        throw AppError(
            QStringLiteral("the database was written by a newer version (%1)").arg(version));
    // The traffic table's columns: its key, the date, then the fields a log line's pairs
    // give, in the field-name list's order.
    const auto named = [](std::string_view name) {
        return QString::fromLatin1(name.data(), qsizetype(name.size()));
    };
    QStringList statistic { QStringLiteral("id"), named(fieldName(Field::Date)) };
    for (std::size_t i = 0; i < kKeyFieldCount; ++i)
        statistic << named(kFieldNames[i]);
    const QStringList pairs { QStringLiteral("id"), QStringLiteral("RealIP"),
        QStringLiteral("DomainName") };
    const auto sameColumns = [](const QStringList& actual, const QStringList& expected) {
        if (actual.size() != expected.size())
            return false;
        for (qsizetype i = 0; i < actual.size(); ++i)
            if (actual[i].compare(expected[i], Qt::CaseInsensitive) != 0)
                return false;
        return true;
    };
    if (!sameColumns(columnsOf(database, "Statistic"), statistic))
        throw AppError(
            QStringLiteral("the file has no traffic table Statistic of the expected form"));
    if (!sameColumns(columnsOf(database, "IPandDomain"), pairs))
        throw AppError(
            QStringLiteral("the file has no name table IPandDomain of the expected form"));
}

Database createDatabase(const QString& path, const QString& templatePath, Database::Journal journal,
    const SummaryProgress& progress)
{
    // Made beside the target and renamed, so no half-made file is left under its name.
    const QString partial = path + QStringLiteral(".new");
    QFile::remove(partial);
    if (QFileInfo(templatePath).isFile()) {
        copyFileAsNew(templatePath, partial, path);
    } else {
        try {
            Database fresh = Database::open(partial, Database::OpenMode::CreateIfMissing, journal);
            createSchema(fresh);
        } catch (const AppError&) {
            QFile::remove(partial);
            throw;
        }
        renameAsNew(partial, path);
    }
    // A database made just now from a damaged template is no database: take it away
    // again, so that nobody mistakes it for data later.
    try {
        Database database = Database::open(path, Database::OpenMode::ExistingFile, journal);
        checkSchema(database);
        upgradeSchema(database, progress);
        return database;
    } catch (const AppError& error) {
        QFile::remove(path);
        throw AppError(
            QStringLiteral("%1 (%2)").arg(error.message(), quoteForMessage(templatePath)));
    }
}

Database openStore(
    const StoreLocation& location, const QString& templatePath, const SummaryProgress& progress)
{
    if (!location.isServer())
        return openWorkingDatabase(location.path, templatePath, progress);
    Database database = Database::connect(location);
    ensureServerSchema(database.serverConnection());
    return database;
}

Database openWorkingDatabase(
    const QString& path, const QString& templatePath, const SummaryProgress& progress)
{
    if (!QFileInfo::exists(path))
        return createDatabase(path, templatePath, Database::Journal::WriteAhead, progress);
    Database database = Database::open(path);
    checkSchema(database);
    upgradeSchema(database, progress);
    return database;
}

} // namespace virel
