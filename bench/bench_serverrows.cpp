// How a server store's query hands over a large result, against libpq reading the same
// query whole in the same run.
//
// The benchmark fills a table of N rows (a key, a date, an address, a byte count) on the
// PostgreSQL server the connection string names, then reads them all through the store's
// Statement, which takes them from a cursor a batch at a time, once inside a transaction
// and once outside one (a held cursor), and with the bare libpq loop over one result
// that holds every row. It prints rows per second for each, their ratio to the bare loop
// and the peak memory each added (VmHWM): the batches keep the statement's flat, the
// whole result grows with N. The table is dropped at the end.
//
//   bench_serverrows [--server CONNINFO] [--rows N] [--repeat R]
//
// Without --server it uses VIREL_TEST_POSTGRES (scripts/test-postgres.sh starts a
// throwaway server on a Unix socket).
#include "core/AppError.h"
#include "store/Database.h"
#include "store/ServerStatement.h"
#include "store/Transaction.h"
#include "store/server/PgConnection.h"
#include "store/server/ServerAddress.h"

#include "BenchOptions.h"
#include "BenchTiming.h"
#include "ProcessMemory.h"

#include <QCoreApplication>

#include <libpq-fe.h>

#include <cstdio>
#include <optional>
#include <string>
#include <unistd.h>

using namespace virel;
using namespace virel::bench;

namespace {

struct Reading {
    Timing timing;
    double peakMiB = 0;
    long long rows = 0;
    long long sink = 0;
};

const std::string kQuery = "SELECT id, date, address, bytes FROM bench_rows_";

Reading readThroughStatement(
    Database& database, const std::string& table, bool inTransaction, int repeats)
{
    Reading reading;
    for (int r = 0; r < repeats; ++r) {
        const double before = ::bench::statusMiB("VmRSS:");
        ::bench::resetPeakMemory();
        const auto start = Clock::now();
        const double cpu = cpuSeconds();
        std::optional<Transaction> transaction;
        if (inTransaction)
            transaction.emplace(database, Transaction::Start::Deferred);
        Statement rows = database.prepare(kQuery + table);
        reading.rows = 0;
        while (rows.step()) {
            ++reading.rows;
            reading.sink += rows.int64At(0) + rows.int64At(3)
                + static_cast<long long>(rows.utf8At(1).size())
                + static_cast<long long>(rows.utf8At(2).size());
        }
        rows.reset();
        transaction.reset();
        reading.timing.keepBest(secondsSince(start), cpuSeconds() - cpu);
        reading.peakMiB = std::max(reading.peakMiB, ::bench::peakMemoryMiB() - before);
    }
    return reading;
}

Reading readWhole(pg_conn* conn, const std::string& table, int repeats)
{
    Reading reading;
    for (int r = 0; r < repeats; ++r) {
        const double before = ::bench::statusMiB("VmRSS:");
        ::bench::resetPeakMemory();
        const auto start = Clock::now();
        const double cpu = cpuSeconds();
        pg_result* result = PQexec(conn, (kQuery + table).c_str());
        if (PQresultStatus(result) != PGRES_TUPLES_OK)
            die(PQresultErrorMessage(result));
        reading.rows = PQntuples(result);
        for (int row = 0; row < reading.rows; ++row) {
            reading.sink += std::strtoll(PQgetvalue(result, row, 0), nullptr, 10)
                + std::strtoll(PQgetvalue(result, row, 3), nullptr, 10)
                + PQgetlength(result, row, 1) + PQgetlength(result, row, 2);
        }
        PQclear(result);
        reading.timing.keepBest(secondsSince(start), cpuSeconds() - cpu);
        reading.peakMiB = std::max(reading.peakMiB, ::bench::peakMemoryMiB() - before);
    }
    return reading;
}

void print(const char* name, const Reading& reading, const Reading& bare)
{
    std::printf("%-34s %10.0f rows/s wall, %10.0f rows/s cpu, peak +%.1f MiB, ratio %.2f wall, "
                "%.2f cpu\n",
        name, double(reading.rows) / reading.timing.wall, double(reading.rows) / reading.timing.cpu,
        reading.peakMiB, reading.timing.wall / bare.timing.wall,
        reading.timing.cpu / bare.timing.cpu);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QString server = qEnvironmentVariable("VIREL_TEST_POSTGRES");
    int rows = 1000000;
    int repeats = 3;
    BenchOptions("bench_serverrows [--server CONNINFO] [--rows N] [--repeat R]")
        .add("--server", server)
        .add("--rows", rows, 1)
        .add("--repeat", repeats, 1)
        .parse(argc, argv);
    if (server.isEmpty())
        die("no server: give --server or set VIREL_TEST_POSTGRES");
    const std::string table = std::to_string(::getpid());
    try {
        const QString address = checkedServerAddress(server, QStringLiteral("--server"));
        Database database = Database::connect(StoreLocation::server(address));
        database.runScript("CREATE TABLE bench_rows_" + table
            + " AS SELECT n::bigint AS id, '2006-06-26 12:00:00'::text AS date, "
              "'192.168.' || (n / 250 % 250) || '.' || (n % 250) AS address, "
              "(n * 1000)::bigint AS bytes FROM generate_series(1, "
            + std::to_string(rows) + ") n");
        PgConnection bare = PgConnection::connect(address);
        const Reading whole = readWhole(bare.handle(), table, repeats);
        const Reading inside = readThroughStatement(database, table, true, repeats);
        const Reading outside = readThroughStatement(database, table, false, repeats);
        database.runScript("DROP TABLE bench_rows_" + table);
        if (inside.rows != rows || outside.rows != rows || whole.rows != rows)
            die("a reading lost rows");
        std::printf("rows: %d, batch of %d rows\n", rows, ServerStatement::kFetchRows);
        print("bare libpq, one whole result", whole, whole);
        print("Statement in a transaction", inside, whole);
        print("Statement outside (held cursor)", outside, whole);
    } catch (const AppError& error) {
        die(error.message().toUtf8().constData());
    }
    return 0;
}
