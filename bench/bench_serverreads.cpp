// How fast a server store answers the two reads a user waits for over a month: the
// report of a month and the grid's totals, against bare libpq running the same SQL in
// the same run.
//
// The benchmark fills a schema of its own on the server (VIREL_TEST_POSTGRES or
// --server) with N made-up records spread evenly over M months from June 2006, the month
// partitions made first and the records sent by COPY: U named users and a fifth of the
// records from numeric addresses, which the report leaves out. Then, best of R runs:
//   - the report of July, the default kind, as the window's "Отчет" builds it
//     (runReportJob on the server), against the same grouped SQL run bare (one whole
//     libpq result, every row read);
//   - the grid's totals over July as the browser's refresh reads them (the totals
//     statement through the store), against the same totals SQL bare; and, for
//     reference, the whole refresh read (the totals and the first screen's rows);
//   - scrolling the grid through July: P pages of the grid's rows spread evenly over the
//     month (every page of it for --pages 0), each read as the grid reads a page (by
//     key, on the refresh's connection), against bare libpq reading the same page's
//     records by their keys in one query;
//   - to tell where the store's time goes, the same SQL bare through a cursor in the
//     store's batches, and as one whole result without the server's parallel workers;
// and the process's peak memory over those reads. It prints the partitions the plans
// of the report's queries scan (one: July's) and drops the schema at the end.
//
// With as many records per month, the month's report should not slow as months are
// added: compare `--records 5000000 --months 3` with `--records 20000000 --months 12`.
//
//   bench_serverreads [--server CONNINFO] [--records N] [--months M] [--users U] [--repeat R]
//                     [--pages P]
#include "BenchOptions.h"
#include "BenchTiming.h"
#include "PeriodFilter.h"
#include "ProcessMemory.h"
#include "ScratchServer.h"
#include "ScriptedPlatform.h"
#include "SyntheticTraffic.h"

#include "browser/TrafficBrowser.h"
#include "browser/TrafficQuery.h"
#include "browser/TrafficRowSource.h"
#include "core/AppError.h"
#include "core/BackgroundJob.h"
#include "core/TrafficFields.h"
#include "reports/ReportJob.h"
#include "reports/ReportQuery.h"
#include "store/Database.h"
#include "store/Schema.h"
#include "store/ServerStatement.h"
#include "store/SqlDialect.h"
#include "store/Statement.h"
#include "store/server/CopyText.h"
#include "store/server/PgConnection.h"
#include "store/server/ServerPlaceholders.h"
#include "store/server/ServerSchema.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>

#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

using virel::bench::Clock;
using virel::bench::cpuSeconds;
using virel::bench::die;
using virel::bench::secondsSince;
using virel::bench::Timing;

const QDate kFirstDay(2006, 6, 1);
const virel::ReportParameters kJuly { { QDate(2006, 7, 1), QDate(2006, 7, 31) }, 0, {} };

// The records by COPY, a chunk of rows at a time, in the columns' order of kFieldNames.
void fill(virel::PgConnection& server, long long records, int months, int users)
{
    for (int m = 0; m < months; ++m)
        virel::ensureMonthPartition(
            server, kFirstDay.addMonths(m).toString(QStringLiteral("yyyy-MM")));
    const std::time_t start = QDateTime(kFirstDay, QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
    const std::time_t end
        = QDateTime(kFirstDay.addMonths(months), QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
    const long long span = end - start;
    std::string sql = "COPY Statistic (";
    for (std::size_t i = 0; i < virel::kFieldNames.size(); ++i)
        sql += (i ? ", " : "") + std::string(virel::kFieldNames[i]);
    sql += ") FROM STDIN";

    virel::bench::BenchRandom random;
    virel::bench::SyntheticRecord record;
    long long next = 0;
    const auto started = Clock::now();
    server.copyIn(sql, [&] {
        QByteArray chunk;
        for (int n = 0; n < 20000 && next < records; ++n, ++next) {
            virel::bench::makeOfficeRecord(
                record, random, start + next * span / records, std::uint32_t(users));
            const auto add = [&chunk](std::string_view value, char after) {
                virel::appendCopyText(chunk, value);
                chunk += after;
            };
            const auto number = [&chunk](std::int64_t value) {
                chunk += QByteArray::number(qlonglong(value));
                chunk += '\t';
            };
            add(record.conn, '\t');
            add(record.protocol, '\t');
            add(record.inInterface, '\t');
            add(record.source, '\t');
            number(record.sourcePort);
            add(record.outInterface, '\t');
            add(record.destination, '\t');
            number(record.destinationPort);
            number(record.sent);
            number(record.received);
            add(record.rule, '\t');
            add(record.date, '\n');
        }
        return chunk;
    });
    server.runScript("ANALYZE Statistic");
    std::printf("filled %lld records over %d months by COPY in %.1f s\n", records, months,
        secondsSince(started));
}

// The report's grouped SQL as the report code writes it for the default kind on a
// server, in PostgreSQL's placeholders.
std::string reportGroupedSql()
{
    const virel::SqlDialect server = virel::SqlDialect::server();
    const std::string row = server.nocase("connsrcip");
    const std::string spelling = server.binary("connsrcip");
    return "SELECT min(" + spelling + "), substr(date, 1, 10) AS reportday, sum(termsent) "
        + "FROM Statistic WHERE date BETWEEN $1 AND $2 AND "
        + server.likeConstant(spelling, "%[0-9].[0-9]%", true) + " GROUP BY " + row
        + ", reportday ORDER BY " + row + ", reportday";
}

// The records the report reads when it sums them in our code (its way on a server).
std::string reportRecordsSql()
{
    const virel::SqlDialect server = virel::SqlDialect::server();
    const std::string spelling = server.binary("connsrcip");
    return "SELECT " + spelling + ", substr(date, 1, 10), termsent FROM Statistic WHERE date "
        + "BETWEEN $1 AND $2 AND " + server.likeConstant(spelling, "%[0-9].[0-9]%", true);
}

// Values bound as texts, as the store sends them.
struct TextValues {
    std::vector<std::string> texts;
    std::vector<const char*> pointers;
    explicit TextValues(const QStringList& values)
    {
        for (const QString& value : values)
            texts.push_back(value.toStdString());
        for (const std::string& text : texts)
            pointers.push_back(text.c_str());
    }
};

struct BareReading {
    long rows = 0;
    long long bytes = 0;
};

// Every value of every row of `result` read into `reading`; the result is cleared.
void readResult(pg_result* result, BareReading& reading)
{
    if (PQresultStatus(result) != PGRES_TUPLES_OK)
        die(PQresultErrorMessage(result));
    const int rows = PQntuples(result);
    const int columns = PQnfields(result);
    std::size_t text = 0;
    for (int row = 0; row < rows; ++row) {
        for (int c = 0; c + 1 < columns; ++c)
            text += std::size_t(PQgetlength(result, row, c));
        reading.bytes += std::strtoll(PQgetvalue(result, row, columns - 1), nullptr, 10);
    }
    reading.rows += rows;
    PQclear(result);
    if (text == 0 && rows > 0)
        die("a bare result without texts");
}

pg_result* runBound(pg_conn* conn, const std::string& sql, const QStringList& values)
{
    const TextValues bound(values);
    return PQexecParams(conn, sql.c_str(), int(bound.pointers.size()), nullptr,
        bound.pointers.data(), nullptr, nullptr, 0);
}

void runScript(pg_conn* conn, const char* sql)
{
    pg_result* result = PQexec(conn, sql);
    if (PQresultStatus(result) != PGRES_COMMAND_OK)
        die(PQresultErrorMessage(result));
    PQclear(result);
}

// One whole libpq result of `sql`, every value of every row read.
BareReading bareQuery(pg_conn* conn, const std::string& sql, const QStringList& values)
{
    BareReading reading;
    readResult(runBound(conn, sql, values), reading);
    return reading;
}

// The same through a cursor read in batches as the store's statements read (for
// telling where the store's time goes): a query in a cursor runs without the server's
// parallel workers, and every batch is a round trip.
BareReading bareCursor(pg_conn* conn, const std::string& sql, const QStringList& values)
{
    runScript(conn, "BEGIN");
    pg_result* declared = runBound(conn, "DECLARE bench_rows NO SCROLL CURSOR FOR " + sql, values);
    if (PQresultStatus(declared) != PGRES_COMMAND_OK)
        die(PQresultErrorMessage(declared));
    PQclear(declared);
    const std::string fetch = "FETCH FORWARD " + std::to_string(virel::ServerStatement::kFetchRows)
        + " FROM bench_rows";
    BareReading reading;
    for (long before = -1; before != reading.rows;) {
        before = reading.rows;
        readResult(PQexec(conn, fetch.c_str()), reading);
    }
    runScript(conn, "COMMIT");
    return reading;
}

// The partitions a plan of `sql` reads, as EXPLAIN names them.
void printPartitions(
    pg_conn* conn, const char* what, const std::string& sql, const QStringList& values)
{
    const TextValues bound(values);
    pg_result* result = PQexecParams(conn, ("EXPLAIN " + sql).c_str(), int(bound.pointers.size()),
        nullptr, bound.pointers.data(), nullptr, nullptr, 0);
    if (PQresultStatus(result) != PGRES_TUPLES_OK)
        die(PQresultErrorMessage(result));
    std::string scanned;
    bool parallel = false;
    for (int row = 0; row < PQntuples(result); ++row) {
        const std::string line = PQgetvalue(result, row, 0);
        parallel = parallel || line.find("Gather") != std::string::npos;
        const std::size_t on = line.find(" on statistic");
        if (on == std::string::npos)
            continue;
        const std::size_t name = on + 4;
        scanned += ' ' + line.substr(name, line.find(' ', name) - name);
    }
    PQclear(result);
    std::printf("partitions scanned by the %s:%s%s\n", what, scanned.c_str(),
        parallel ? " (in parallel workers)" : "");
}

// Every key of `query`'s rows in grid order, read bare.
std::vector<std::int64_t> bareKeys(
    pg_conn* conn, const virel::TrafficQuery& query, const QStringList& values)
{
    pg_result* result = runBound(conn, virel::serverPlaceholders(query.keysSql()).sql, values);
    if (PQresultStatus(result) != PGRES_TUPLES_OK)
        die(PQresultErrorMessage(result));
    std::vector<std::int64_t> keys;
    keys.reserve(std::size_t(PQntuples(result)));
    for (int row = 0; row < PQntuples(result); ++row)
        keys.push_back(std::strtoll(PQgetvalue(result, row, 0), nullptr, 10));
    PQclear(result);
    return keys;
}

// The first row of each of `pages` pages spread evenly over `rows` rows; of every page
// for 0.
std::vector<int> scrolledPages(int rows, int pages)
{
    std::vector<int> firsts;
    const int pageRows = virel::ResultModel::kPageRows;
    const int lastPage = std::max(0, (rows - 1) / pageRows);
    if (pages == 0)
        pages = lastPage + 1;
    for (int p = 0; p < pages; ++p)
        firsts.push_back(int((long long)lastPage * p / std::max(1, pages - 1)) * pageRows);
    return firsts;
}

// The records of one page by their keys in one bare query, every value read.
long bareRowsPage(pg_conn* conn, const std::vector<std::int64_t>& keys, int first)
{
    std::string array = "{";
    const std::size_t end
        = std::min(keys.size(), std::size_t(first) + std::size_t(virel::ResultModel::kPageRows));
    for (std::size_t i = std::size_t(first); i < end; ++i)
        array += (i > std::size_t(first) ? "," : "") + std::to_string(keys[i]);
    array += '}';
    const char* values[] = { array.c_str() };
    pg_result* result = PQexecParams(conn, "SELECT * FROM Statistic WHERE id = ANY($1::bigint[])",
        1, nullptr, values, nullptr, nullptr, 0);
    if (PQresultStatus(result) != PGRES_TUPLES_OK)
        die(PQresultErrorMessage(result));
    std::size_t text = 0;
    for (int row = 0; row < PQntuples(result); ++row)
        for (int c = 0; c < PQnfields(result); ++c)
            text += std::size_t(PQgetlength(result, row, c));
    const long rows = PQntuples(result);
    PQclear(result);
    if (text == 0 && rows > 0)
        die("a bare page without texts");
    return rows;
}

QStringList texts(const QVariantList& values)
{
    QStringList list;
    for (const QVariant& value : values)
        list << value.toString();
    return list;
}

// One run of `read` kept in `timing` if it is the best so far.
template <typename Read> void timed(Timing& timing, const Read& read)
{
    const auto start = Clock::now();
    const double cpu = cpuSeconds();
    read();
    timing.keepBest(secondsSince(start), cpuSeconds() - cpu);
}

void printRatio(const char* what, const Timing& ours, const Timing& bare, bool target = true)
{
    std::printf("%-44s %8.3f s wall (%.3f s cpu here); bare %.3f s wall; ratio %.2f wall%s\n", what,
        ours.wall, ours.cpu, bare.wall, ours.wall / bare.wall,
        target ? " (target at most 1.2)" : "");
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QString server = qEnvironmentVariable("VIREL_TEST_POSTGRES");
    long long records = 5'000'000;
    int months = 3;
    int users = 500;
    int repeats = 3;
    int pages = 200;
    virel::bench::BenchOptions("bench_serverreads [--server CONNINFO] [--records N] [--months M] "
                               "[--users U] [--repeat R] [--pages P]")
        .add("--server", server)
        .add("--records", records, 1)
        .add("--months", months, 2)
        .add("--users", users, 1)
        .add("--repeat", repeats, 1)
        .add("--pages", pages, 0)
        .parse(argc, argv);
    virel::bench::useTestServer(server);
    try {
        virel::test::ScratchServer scratch;
        const virel::StoreLocation location = virel::StoreLocation::server(scratch.address());
        virel::openStore(location, {});
        fill(scratch.connection(), records, months, users);
        pg_conn* bare = scratch.connection().handle();

        const QStringList period { kJuly.period.lowerBound(), kJuly.period.upperBound() };
        printPartitions(bare, "report's records query", reportRecordsSql(), period);
        printPartitions(bare, "report's grouped query", reportGroupedSql(), period);
        virel::test::ScriptedPlatform platform;
        virel::TrafficBrowser browser(platform);
        const virel::TrafficQuery query = browser.prepare(
            virel::bench::periodFilter(QStringLiteral("01.07.2006"), QStringLiteral("31.07.2006")),
            virel::SqlDialect::server(), false);
        const std::string bareTotalsSql = virel::serverPlaceholders(query.totalsSql()).sql;
        const QStringList totalsValues = texts(query.values());
        printPartitions(bare, "grid's totals query", bareTotalsSql, totalsValues);

        // The grid as a refresh over July leaves it, and the same keys read bare.
        virel::TrafficSnapshot grid = virel::TrafficBrowser::read(location, query);
        const std::vector<std::int64_t> keys = bareKeys(bare, query, totalsValues);
        const std::vector<int> scrolled = scrolledPages(grid.rows->rowCount(), pages);

        ::bench::resetPeakMemory();
        Timing report;
        Timing bareReport;
        Timing totals;
        Timing bareTotals;
        Timing refresh;
        Timing scroll;
        Timing bareScroll;
        long scrolledRows = 0;
        long bareScrolledRows = 0;
        Timing cursorReport;
        Timing cursorRecords;
        Timing cursorTotals;
        Timing serialReport;
        Timing serialTotals;
        virel::ReportTable table;
        BareReading grouped;
        BareReading bareSums;
        std::int64_t totalRecords = 0;
        std::int64_t refreshRecords = 0;
        for (int r = 0; r < repeats; ++r) {
            timed(report, [&] {
                virel::InlineJobControl control;
                table = virel::runReportJob(location, kJuly, control);
            });
            timed(bareReport, [&] { grouped = bareQuery(bare, reportGroupedSql(), period); });
            timed(totals, [&] {
                virel::Database database = virel::Database::connect(location);
                virel::Statement statement = database.prepare(query.totalsSql());
                statement.bindAll(query.values());
                statement.expectFewRows(); // as the refresh prepares it
                if (statement.step())
                    totalRecords = statement.int64At(0);
            });
            timed(bareTotals, [&] { bareSums = bareQuery(bare, bareTotalsSql, totalsValues); });
            timed(refresh, [&] {
                refreshRecords = virel::TrafficBrowser::read(location, query).totals.records;
            });
            timed(scroll, [&] {
                scrolledRows = 0;
                for (const int first : scrolled)
                    scrolledRows
                        += long(grid.rows->readRows(first, virel::ResultModel::kPageRows).size());
            });
            timed(bareScroll, [&] {
                bareScrolledRows = 0;
                for (const int first : scrolled)
                    bareScrolledRows += bareRowsPage(bare, keys, first);
            });

            timed(cursorReport, [&] { bareCursor(bare, reportGroupedSql(), period); });
            timed(cursorRecords, [&] { bareCursor(bare, reportRecordsSql(), period); });
            timed(cursorTotals, [&] { bareCursor(bare, bareTotalsSql, totalsValues); });
            // One whole result again, with the server's parallel workers turned off.
            runScript(bare, "SET max_parallel_workers_per_gather = 0");
            timed(serialReport, [&] { bareQuery(bare, reportGroupedSql(), period); });
            timed(serialTotals, [&] { bareQuery(bare, bareTotalsSql, totalsValues); });
            runScript(bare, "RESET max_parallel_workers_per_gather");
        }

        long cells = 0;
        long long reportBytes = 0;
        for (const virel::ReportTable::Row& row : table.rows()) {
            reportBytes += row.totalBytes;
            for (const auto& cell : row.dayBytes)
                cells += cell.has_value();
        }
        std::printf("report of July: %lld users x %lld days, %ld cells (bare rows %ld)%s\n",
            (long long)table.rowCount(), (long long)table.days().size(), cells, grouped.rows,
            cells == grouped.rows && reportBytes == grouped.bytes ? "" : "  MISMATCH");
        printRatio("report of July (runReportJob)", report, bareReport);
        std::printf("grid's totals over July: %lld records%s\n", (long long)totalRecords,
            refreshRecords == totalRecords ? "" : "  MISMATCH");
        printRatio("grid's totals over July (store statement)", totals, bareTotals);
        printRatio("whole refresh read (totals + first screen)", refresh, bareTotals, false);
        std::printf("scrolling July: %zu pages of %d rows, %ld rows read (bare %ld)%s\n",
            scrolled.size(), virel::ResultModel::kPageRows, scrolledRows, bareScrolledRows,
            scrolledRows == bareScrolledRows && keys.size() == std::size_t(grid.rows->rowCount())
                ? ""
                : "  MISMATCH");
        printRatio("scrolling July (the grid's pages)", scroll, bareScroll);
        std::printf("where the time goes, bare libpq through a cursor in batches of %d rows:\n",
            virel::ServerStatement::kFetchRows);
        printRatio("  the report's grouped SQL in a cursor", cursorReport, bareReport, false);
        printRatio("  the report's records (summed in our code)", cursorRecords, bareReport, false);
        printRatio("  the totals SQL in a cursor", cursorTotals, bareTotals, false);
        std::printf("and bare libpq, one whole result, without the server's parallel workers:\n");
        printRatio("  the report's grouped SQL", serialReport, bareReport, false);
        printRatio("  the totals SQL", serialTotals, bareTotals, false);
        std::printf("peak memory over the reads: %.0f MiB\n", ::bench::peakMemoryMiB());
    } catch (const virel::AppError& error) {
        die(error.message().toUtf8().constData());
    }
    return 0;
}
