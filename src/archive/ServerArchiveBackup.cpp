#include "archive/ServerArchiveBackup.h"

#include "core/AppError.h"
#include "store/server/PgConnection.h"
#include "store/server/ServerSchema.h"

namespace virel {
namespace {

// The longest name the server keeps whole; a longer one it would cut short, silently.
constexpr int kLongestName = 63;
constexpr const char* kDefaultPartition = "statistic_other";
constexpr const char* kNewRecordsView = "archive_new_records";

// A name as SQL writes it, whatever characters it holds: DDL takes no bound values.
std::string quoted(const QString& name)
{
    QString text = name;
    text.replace(u'"', QStringLiteral("\"\""));
    return (u'"' + text + u'"').toStdString();
}

bool schemaExists(PgConnection& server, const QString& name)
{
    return server
        .run("SELECT EXISTS (SELECT 1 FROM pg_catalog.pg_namespace WHERE nspname = $1)", { name })
        .isTrueAt(0, 0);
}

// SELECT * of every table, one after another, as the body of a view.
std::string unionOf(const std::string& schema, const QStringList& tables)
{
    std::string body;
    for (const QString& table : tables)
        body += (body.empty() ? "SELECT * FROM " : " UNION ALL SELECT * FROM ") + schema + '.'
            + quoted(table);
    return body;
}

} // namespace

ServerArchiveBackup::ServerArchiveBackup(PgConnection& server, QDate today)
    : m_server(server)
{
    const PgResult schema = server.run("SELECT current_schema()");
    if (schema.isNull(0, 0))
        throw AppError(QStringLiteral("the server store has no schema of its own (search_path)"));
    m_live = schema.textAt(0, 0);
    const QString base = m_live + today.toString(QStringLiteral("'_'yyyyMMdd"));
    for (int number = 1;; ++number) {
        m_name = number == 1 ? base : base + u'_' + QString::number(number);
        if (m_name.toUtf8().size() > kLongestName)
            throw AppError(QStringLiteral("the backup schema's name %1 is longer than the "
                                          "server's %2 bytes")
                               .arg(m_name)
                               .arg(kLongestName));
        if (!schemaExists(server, m_name))
            return;
    }
}

// Each partition leaves the live table with its records and indexes as they are: a
// detach and a move change no row. The empty partitions made in place of the months
// take the live table's indexes as every new month's partition does.
void ServerArchiveBackup::moveRecords(ArchivePeriod period)
{
    const QDate firstDay = period.dayCount() > 0 ? period.from : period.to;
    const std::string live = quoted(m_live);
    const std::string backup = quoted(m_name);
    const std::string statistic = live + ".Statistic";
    m_server.runScript("CREATE SCHEMA " + backup);
    QStringList moved;
    QStringList remade;
    for (const QString& month : partitionMonths(m_server)) {
        const QDate start = QDate::fromString(month + QStringLiteral("-01"), Qt::ISODate);
        if (start >= period.to)
            continue;
        const QString partition = monthPartitionName(month);
        moved << partition;
        if (start.addMonths(1) > firstDay)
            remade << month;
    }
    moved << QString::fromLatin1(kDefaultPartition);
    for (const QString& partition : moved) {
        m_server.runScript(
            "ALTER TABLE " + statistic + " DETACH PARTITION " + liveTable(partition));
        m_server.runScript("ALTER TABLE " + liveTable(partition) + " SET SCHEMA " + backup);
    }
    m_server.runScript("CREATE TABLE " + liveTable(QString::fromLatin1(kDefaultPartition))
        + " PARTITION OF " + statistic + " DEFAULT");
    QStringList made { QString::fromLatin1(kDefaultPartition) };
    for (const QString& month : remade) {
        ensureMonthPartition(m_server, month);
        made << monthPartitionName(month);
    }
    m_server.runScript("CREATE VIEW " + records() + " AS " + unionOf(backup, moved));
    m_server.runScript(
        "CREATE TEMPORARY VIEW " + std::string(kNewRecordsView) + " AS " + unionOf(live, made));
}

void ServerArchiveBackup::copyPairs()
{
    m_server.runScript(
        "CREATE TABLE " + pairs() + " AS SELECT * FROM " + livePairs() + " ORDER BY id");
}

void ServerArchiveBackup::copyResumePoint()
{
    m_server.runScript("CREATE TABLE " + resumePoint() + " AS SELECT * FROM " + liveResumePoint());
}

std::string ServerArchiveBackup::records() const
{
    return backupTable("Statistic");
}

std::string ServerArchiveBackup::pairs() const
{
    return backupTable("IPandDomain");
}

std::string ServerArchiveBackup::resumePoint() const
{
    return backupTable("ResumePoint");
}

std::string ServerArchiveBackup::newRecords() const
{
    return std::string("pg_temp.") + kNewRecordsView;
}

void ServerArchiveBackup::dropNewRecords()
{
    m_server.runScript("DROP VIEW " + newRecords());
}

std::string ServerArchiveBackup::livePairs() const
{
    return liveTable(QStringLiteral("IPandDomain"));
}

std::string ServerArchiveBackup::liveResumePoint() const
{
    return liveTable(QStringLiteral("ResumePoint"));
}

std::string ServerArchiveBackup::backupTable(const char* table) const
{
    return quoted(m_name) + '.' + table;
}

// The live tables' names are the program's own and were made unquoted, so they are
// written unquoted too (the server keeps them in small letters).
std::string ServerArchiveBackup::liveTable(const QString& table) const
{
    return quoted(m_live) + '.' + table.toStdString();
}

} // namespace virel
