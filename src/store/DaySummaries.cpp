#include "store/DaySummaries.h"

#include "core/DayText.h"
#include "store/ByteSum.h"
#include "store/Database.h"
#include "store/Statement.h"
#include "store/SummaryBatch.h"

#include <QSet>

#include <algorithm>
#include <exception>
#include <unordered_map>

namespace virel {
namespace {

// The schema version (PRAGMA user_version) that brought the summaries.
constexpr std::int64_t kFirstVersionWithSummaries = 4;

struct SummaryTable {
    const char* table;
    const char* column;
};
constexpr SummaryTable kTables[]
    = { { "SourceDay", "connsrcip" }, { "DestinationDay", "conndestip" } };

// Days and addresses compare as the exact texts they are (binary), so every spelling
// of an address has rows of its own; readers fold letter case as the records' columns
// do. The address index serves the replacement of an address by its name.
std::string tableSql(const SummaryTable& summary)
{
    const std::string table = summary.table;
    return "CREATE TABLE " + table
        + " (day TEXT NOT NULL, address TEXT NOT NULL, records INTEGER NOT NULL, "
          "origsent INTEGER NOT NULL, termsent INTEGER NOT NULL, PRIMARY KEY (day, address)) "
          "WITHOUT ROWID;\nCREATE INDEX "
        + table + "_address ON " + table + " (address);\n";
}

// Adds the record `row` ("NEW.") to one table.
std::string addRecordSql(const SummaryTable& summary, const std::string& row)
{
    return std::string("INSERT INTO ") + summary.table
        + " (day, address, records, origsent, termsent) VALUES (substr(" + row + "date, 1, 10), "
        + row + summary.column + ", 1, " + row + "origsent, " + row
        + "termsent) ON CONFLICT (day, address) DO UPDATE SET records = records + 1, "
          "origsent = origsent + excluded.origsent, termsent = termsent + excluded.termsent;\n";
}

// Takes the record `row` ("OLD.") out of one table; a row left without records goes.
std::string removeRecordSql(const SummaryTable& summary, const std::string& row)
{
    const std::string key
        = " WHERE day = substr(" + row + "date, 1, 10) AND address = " + row + summary.column;
    return std::string("UPDATE ") + summary.table
        + " SET records = records - 1, origsent = origsent - " + row
        + "origsent, termsent = termsent - " + row + "termsent" + key + ";\nDELETE FROM "
        + summary.table + key + " AND records <= 0;\n";
}

std::string triggerSql(const char* name, const char* event, const std::string& row, bool add)
{
    std::string body;
    for (const SummaryTable& summary : kTables)
        body += add ? addRecordSql(summary, row) : removeRecordSql(summary, row);
    return std::string("CREATE TRIGGER ") + name + " AFTER " + event
        + " ON Statistic FOR EACH ROW WHEN " + plainRecordSql(row) + " BEGIN\n" + body + "END;\n";
}

// The columns a summary depends on: an update of any other leaves them as they are.
constexpr const char* kSummarisedColumns
    = "UPDATE OF date, connsrcip, conndestip, origsent, termsent";

// The records that are not summarised, by key and date, kept by triggers of their own:
// normally none. The date has the affinity of the records' column, so it compares
// with a period's bounds as the records' dates do.
constexpr const char* kIrregularTableSql = R"sql(
CREATE TABLE IrregularRecord (id INTEGER PRIMARY KEY, date TEXT);
CREATE INDEX IrregularRecord_date ON IrregularRecord (date);
)sql";

std::string irregularTriggersSql()
{
    const std::string notPlainNew = "NOT " + plainRecordSql("NEW.");
    return "CREATE TRIGGER Statistic_irregular_insert AFTER INSERT ON Statistic FOR EACH ROW WHEN "
        + notPlainNew
        + " BEGIN\nINSERT OR REPLACE INTO IrregularRecord (id, date) VALUES (NEW.id, NEW.date);\n"
          "END;\nCREATE TRIGGER Statistic_irregular_delete AFTER DELETE ON Statistic FOR EACH ROW "
          "WHEN NOT "
        + plainRecordSql("OLD.")
        + " BEGIN\nDELETE FROM IrregularRecord WHERE id = OLD.id;\nEND;\n"
          "CREATE TRIGGER Statistic_irregular_update AFTER UPDATE OF id, date, connsrcip, "
          "conndestip, origsent, termsent ON Statistic FOR EACH ROW BEGIN\n"
          "DELETE FROM IrregularRecord WHERE id = OLD.id;\n"
          "INSERT OR REPLACE INTO IrregularRecord (id, date) SELECT NEW.id, NEW.date WHERE "
        + notPlainNew + ";\nEND;\n";
}

constexpr const char* kTriggerNames[] = { "Statistic_summary_insert", "Statistic_summary_delete",
    "Statistic_summary_update_old", "Statistic_summary_update_new", "Statistic_irregular_insert",
    "Statistic_irregular_delete", "Statistic_irregular_update" };

std::string triggersSql()
{
    const std::string updated = kSummarisedColumns;
    return triggerSql(kTriggerNames[0], "INSERT", "NEW.", true)
        + triggerSql(kTriggerNames[1], "DELETE", "OLD.", false)
        + triggerSql(kTriggerNames[2], updated.c_str(), "OLD.", false)
        + triggerSql(kTriggerNames[3], updated.c_str(), "NEW.", true) + irregularTriggersSql();
}

std::string dropTriggersSql(bool ifExists)
{
    std::string sql;
    for (const char* name : kTriggerNames)
        sql += std::string("DROP TRIGGER ") + (ifExists ? "IF EXISTS " : "") + name + ";\n";
    return sql;
}

// Fills both tables' rows of the days whose records have dates from ?1 to ?2.
void summariseDays(Database& database, const QString& from, const QString& to)
{
    for (const SummaryTable& summary : kTables) {
        Statement insert = database.prepare(std::string("INSERT INTO ") + summary.table
            + " (day, address, records, origsent, termsent) SELECT substr(date, 1, 10), "
            + summary.column
            + " COLLATE BINARY, count(*), sum(origsent), sum(termsent) "
              "FROM Statistic WHERE date BETWEEN ?1 AND ?2 AND "
            + plainRecordSql() + " GROUP BY 1, 2");
        insert.bind(1, from);
        insert.bind(2, to);
        insert.run();
    }
}

// Whether the row's columns date, connsrcip, conndestip, origsent and termsent, from
// `first` on, are those of a plain record (plainRecordSql), told by their types before
// any value is read: reading one as another type may convert it.
bool isPlainRow(Statement& row, int first)
{
    using Type = Statement::ValueType;
    return row.typeAt(first) == Type::Text && row.typeAt(first + 1) == Type::Text
        && row.typeAt(first + 2) == Type::Text && row.typeAt(first + 3) == Type::Integer
        && row.typeAt(first + 4) == Type::Integer && isPlainDate(row.utf8At(first));
}

} // namespace

std::string plainRecordSql(const std::string& prefix)
{
    const std::string date = prefix + "date";
    return "(typeof(" + date + ") = 'text' AND length(CAST(" + date + " AS BLOB)) = 19 AND " + date
        + " GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]' AND "
          "substr("
        + date + ", 12) <= '23:59:59' AND typeof(" + prefix + "connsrcip) = 'text' AND typeof("
        + prefix + "conndestip) = 'text' AND typeof(" + prefix + "origsent) = 'integer' AND typeof("
        + prefix + "termsent) = 'integer')";
}

bool isPlainDate(std::string_view date)
{
    constexpr std::string_view shape = "0000-00-00 00:00:00";
    if (date.size() != shape.size())
        return false;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const bool digit = date[i] >= '0' && date[i] <= '9';
        if (shape[i] == '0' ? !digit : date[i] != shape[i])
            return false;
    }
    return date.substr(11) <= "23:59:59";
}

void createDaySummaries(Database& database)
{
    // Whatever a file holds of them already is a cache too: made again from nothing.
    dropDaySummaries(database);
    for (const SummaryTable& summary : kTables)
        database.runScript(tableSql(summary));
    database.runScript(kIrregularTableSql);
    database.runScript(triggersSql());
}

void dropDaySummaries(Database& database)
{
    database.runScript(dropTriggersSql(true)
        + "DROP TABLE IF EXISTS IrregularRecord; DROP TABLE IF EXISTS SourceDay;"
          "DROP TABLE IF EXISTS DestinationDay;");
}

bool hasDaySummaries(Database& database)
{
    // Compared as SQLite keeps the text of each: as this build wrote it.
    std::string expected;
    for (const SummaryTable& summary : kTables)
        expected += tableSql(summary);
    expected += kIrregularTableSql + triggersSql();
    Statement kept = database.prepare(
        "SELECT group_concat(sql || ';', char(10)) FROM (SELECT sql FROM sqlite_schema WHERE "
        "name IN ('SourceDay', 'DestinationDay', 'SourceDay_address', 'DestinationDay_address', "
        "'IrregularRecord', 'IrregularRecord_date', 'Statistic_summary_insert', "
        "'Statistic_summary_delete', 'Statistic_summary_update_old', "
        "'Statistic_summary_update_new', 'Statistic_irregular_insert', "
        "'Statistic_irregular_delete', 'Statistic_irregular_update') ORDER BY rowid)");
    const QString found = kept.step() ? kept.textAt(0) : QString();
    kept.reset();
    return found.simplified() == QString::fromStdString(expected).simplified();
}

void rebuildDaySummaries(Database& database, const SummaryProgress& progress)
{
    database.runScript(
        "DELETE FROM SourceDay; DELETE FROM DestinationDay; DELETE FROM IrregularRecord;");
    // One pass over the records in the table's order, summed in memory as the import
    // sums its batches: the two tables and the list of irregular records at once.
    Statement records = database.prepare(
        "SELECT id, date, connsrcip, conndestip, origsent, termsent FROM Statistic");
    Statement listIrregular
        = database.prepare("INSERT INTO IrregularRecord (id, date) VALUES (?1, ?2)");
    SummaryBatch summaries(database);
    using Type = Statement::ValueType;
    constexpr int kReportEvery = 65536;
    int sinceReport = kReportEvery;
    while (records.step()) {
        if (!isPlainRow(records, 1)) {
            listIrregular.bind(1, records.int64At(0));
            // The date's very bytes and type, as the records' column holds it.
            if (records.typeAt(1) == Type::Text)
                listIrregular.bindTextView(2, records.utf8At(1));
            else if (records.typeAt(1) == Type::Null)
                listIrregular.bindNull(2);
            else
                listIrregular.bind(2, records.bytesAt(1));
            listIrregular.run();
            continue;
        }
        if (progress && ++sinceReport > kReportEvery) {
            progress(QString::fromUtf8(records.utf8At(1).substr(0, 10)));
            sinceReport = 0;
        }
        summaries.add(records.utf8At(1), records.utf8At(2), records.utf8At(3), records.int64At(4),
            records.int64At(5));
        summaries.writeIfFull();
    }
    summaries.write();
}

void rebuildDay(Database& database, const QString& day)
{
    for (const SummaryTable& summary : kTables)
        database.execute(std::string("DELETE FROM ") + summary.table + " WHERE day = ?", { day });
    summariseDays(database, firstMomentOf(day), lastMomentOf(day));
}

namespace {

struct DaySums {
    std::int64_t records = 0;
    std::int64_t origsent = 0;
    std::int64_t termsent = 0;
    bool operator==(const DaySums&) const = default;
};
// One day's sums of one table, by exact address.
using DayRows = std::unordered_map<std::string, DaySums>;

// Whether the rows both tables keep for `day` are `expected`.
bool dayAgrees(Statement (&kept)[2], const QString& day, DayRows (&expected)[2])
{
    for (int t = 0; t < 2; ++t) {
        kept[t].bind(1, day);
        std::size_t seen = 0;
        bool agrees = true;
        while (agrees && kept[t].step()) {
            // The types first: reading a value as another type may convert it.
            const bool wholeNumbers = kept[t].typeAt(1) == Statement::ValueType::Integer
                && kept[t].typeAt(2) == Statement::ValueType::Integer
                && kept[t].typeAt(3) == Statement::ValueType::Integer;
            const auto found = expected[t].find(std::string(kept[t].utf8At(0)));
            agrees = wholeNumbers && found != expected[t].end()
                && found->second
                    == DaySums { kept[t].int64At(1), kept[t].int64At(2), kept[t].int64At(3) };
            ++seen;
        }
        kept[t].reset();
        if (!agrees || seen != expected[t].size())
            return false;
    }
    return true;
}

} // namespace

QStringList daysThatDisagree(Database& database)
{
    // The records in date order, so each day's plain records come together and are
    // summed in memory, then compared with that day's rows; one pass over the records.
    Statement records = database.prepare(
        "SELECT date, connsrcip, conndestip, origsent, termsent FROM Statistic ORDER BY date");
    Statement kept[2] = { database.prepare("SELECT address, records, origsent, termsent FROM "
                                           "SourceDay WHERE day = ?1"),
        database.prepare(
            "SELECT address, records, origsent, termsent FROM DestinationDay WHERE day = ?1") };
    // Every day the tables hold rows for: one that no record names differs too.
    QStringList keptDays;
    {
        Statement days = database.prepare(
            "SELECT day FROM SourceDay UNION SELECT day FROM DestinationDay ORDER BY 1");
        while (days.step())
            keptDays << days.textAt(0);
    }
    QStringList found;
    QSet<QString> summedDays;
    DayRows sums[2];
    std::string day;
    const auto finishDay = [&] {
        if (day.empty())
            return;
        const QString text = QString::fromStdString(day);
        summedDays << text;
        if (!dayAgrees(kept, text, sums))
            found << text;
        sums[0].clear();
        sums[1].clear();
    };
    while (records.step()) {
        if (!isPlainRow(records, 0))
            continue;
        const std::string_view recordDay = records.utf8At(0).substr(0, 10);
        if (recordDay != day) {
            finishDay();
            day = recordDay;
        }
        const std::int64_t origsent = records.int64At(3);
        const std::int64_t termsent = records.int64At(4);
        for (int t = 0; t < 2; ++t) {
            DaySums& row = sums[t][std::string(records.utf8At(1 + t))];
            ++row.records;
            row.origsent = addBytes(row.origsent, origsent);
            row.termsent = addBytes(row.termsent, termsent);
        }
    }
    finishDay();
    for (const QString& keptDay : keptDays)
        if (!summedDays.contains(keptDay))
            found << keptDay;
    std::sort(found.begin(), found.end());
    found.removeDuplicates();
    return found;
}

bool ensureDaySummaries(Database& database)
{
    if (hasDaySummaries(database))
        return false;
    createDaySummaries(database);
    rebuildDaySummaries(database);
    return true;
}

void rebuildIrregularRecords(Database& database)
{
    database.runScript("DELETE FROM IrregularRecord; INSERT INTO IrregularRecord (id, date) "
                       "SELECT id, date FROM Statistic WHERE NOT "
        + plainRecordSql() + ";");
}

void addIrregularRecords(Database& database, std::int64_t afterId)
{
    database.execute("INSERT OR REPLACE INTO IrregularRecord (id, date) SELECT id, date FROM "
                     "Statistic WHERE id > ? AND NOT "
            + plainRecordSql(),
        { qint64(afterId) });
}

bool irregularRecordsAgree(Database& database)
{
    // As many listed as there are, and each listed one is such a record, with its date.
    Statement counts = database.prepare("SELECT (SELECT count(*) FROM Statistic WHERE NOT "
        + plainRecordSql()
        + "), (SELECT count(*) FROM IrregularRecord), (SELECT count(*) FROM IrregularRecord AS "
          "listed JOIN Statistic ON Statistic.id = listed.id WHERE Statistic.date IS listed.date "
          "AND NOT "
        + plainRecordSql("Statistic.") + ")");
    const bool agree = counts.step() && counts.int64At(0) == counts.int64At(1)
        && counts.int64At(1) == counts.int64At(2);
    counts.reset();
    return agree;
}

bool hasIrregularRecords(Database& database, const QString& lowerBound, const QString& upperBound)
{
    Statement probe
        = database.prepare("SELECT 1 FROM IrregularRecord WHERE date BETWEEN ?1 AND ?2 LIMIT 1");
    probe.bind(1, lowerBound);
    probe.bind(2, upperBound);
    const bool found = probe.step();
    probe.reset();
    return found;
}

bool summariesAnswer(Database& database, const QString& lowerBound, const QString& upperBound)
{
    // The day summaries are kept in a database file only, for now: on a server store a
    // reader always sums the records themselves, which the month partitions keep quick.
    if (database.isServer())
        return false;
    if (!wholeDaysOf(lowerBound, upperBound))
        return false;
    Statement version = database.prepare("PRAGMA user_version");
    if (!version.step() || version.int64At(0) < kFirstVersionWithSummaries)
        return false;
    version.reset();
    // Summaries whose tables or triggers another program dropped or altered may be out
    // of date: until a writer of ours or a check makes them anew, the records answer.
    return hasDaySummaries(database) && !hasIrregularRecords(database, lowerBound, upperBound);
}

std::optional<WholeDays> wholeDaysOf(const QString& lowerBound, const QString& upperBound)
{
    using Moment = QString (*)(const QString&);
    const auto day = [](const QString& bound, Moment momentOf) -> std::optional<QString> {
        const QByteArray bytes = bound.toUtf8();
        if (!isPlainDate(std::string_view(bytes.constData(), std::size_t(bytes.size())))
            || bound != momentOf(bound.left(10)))
            return std::nullopt;
        return bound.left(10);
    };
    const std::optional<QString> first = day(lowerBound, firstMomentOf);
    const std::optional<QString> last = day(upperBound, lastMomentOf);
    if (!first || !last)
        return std::nullopt;
    return WholeDays { *first, *last };
}

SummaryTriggersAside::SummaryTriggersAside(Database& database)
    : m_database(database)
{
    m_database.runScript(dropTriggersSql(false));
}

SummaryTriggersAside::~SummaryTriggersAside()
{
    // While an error unwinds, the transaction's rollback brings the triggers back.
    if (m_aside && std::uncaught_exceptions() == 0) {
        try {
            restore();
        } catch (...) {
        }
    }
}

void SummaryTriggersAside::restore()
{
    if (!m_aside)
        return;
    m_database.runScript(triggersSql());
    m_aside = false;
}

} // namespace virel
