// How fast "Архивация базы" archives a month on a server store, against a bare libpq
// script doing the same work in the same run.
//
// Each repeat fills two schemas of their own on the server (VIREL_TEST_POSTGRES or
// --server) with the same N made-up records spread evenly over June 2006, written by
// the server itself, then archives the first 29 of its 30 days:
//   - through the same code as --archive (runArchive on the store database.ini names):
//     the partitions moved into the backup schema, a grouped INSERT ... SELECT per day,
//     the records kept copied, the pairs and the resume point copied, the check (every
//     old record sorted by its day in our code, each day's groups summed in our code
//     and compared with the summaries), the commit;
//   - by a bare libpq script in one transaction: the same detach and move, one grouped
//     INSERT ... SELECT for all the days, one INSERT ... SELECT of the records kept, the
//     pairs copied, and a check in SQL (count and byte sums per day of the backup
//     against those of the summaries, and the records kept counted on both sides).
// It prints the best time of each, the ratio, and the process's peak memory over the
// runs of the archive (the bare script holds no rows on this side). With
// VIREL_BENCH_STAGES=1 in the environment every Log entry of the archive is printed with
// its time, to see where the time goes.
//
//   bench_serverarchive [--server CONNINFO] [--records N] [--repeat R]
#include "BenchOptions.h"
#include "BenchTiming.h"
#include "ProcessMemory.h"
#include "ScratchServer.h"

#include "archive/ArchiveRun.h"
#include "archive/ArchiveTexts.h"
#include "core/AppError.h"
#include "core/AppFolder.h"
#include "core/Clock.h"
#include "store/Database.h"
#include "store/Schema.h"
#include "store/server/PgConnection.h"
#include "store/server/ServerSchema.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <libpq-fe.h>

#include <algorithm>

#include <cstdio>
#include <string>

namespace {

using virel::bench::Clock;
using virel::bench::cpuSeconds;
using virel::bench::die;
using virel::bench::secondsSince;
using virel::bench::Timing;

// N records over the 30 days of June 2006, a few hundred users to fifty sites, and a
// hundred address-name pairs.
void fill(virel::PgConnection& server, long long records)
{
    virel::ensureMonthPartition(server, QStringLiteral("2006-06"));
    server.run("INSERT INTO Statistic (date, conn, connipproto, connrecvif, connsrcip, "
               "connsrcport, conndestif, conndestip, conndestport, origsent, termsent, rule) "
               "SELECT to_char(timestamp '2006-06-01' + (i * 2592000 / $1::bigint) * interval '1 "
               "second', 'YYYY-MM-DD HH24:MI:SS'), 'close', 'TCP', 'lan', '192.168.' || (i % 3) "
               "|| '.' || (i % 300), 3345, 'wan', 'site' || (i % 50) || '.example.ru', 443, i % "
               "1500, i % 40000, 'LAN_to_WAN' FROM generate_series(0, $1::bigint - 1) AS i",
        { records });
    server.runScript("INSERT INTO IPandDomain (RealIP, DomainName) SELECT '192.168.0.' || i, "
                     "'pc-' || i FROM generate_series(1, 100) AS i; ANALYZE Statistic");
}

void run(pg_conn* conn, const std::string& sql)
{
    pg_result* result = PQexec(conn, sql.c_str());
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        die(PQresultErrorMessage(result));
    PQclear(result);
}

std::string single(pg_conn* conn, const std::string& sql)
{
    pg_result* result = PQexec(conn, sql.c_str());
    if (PQresultStatus(result) != PGRES_TUPLES_OK)
        die(PQresultErrorMessage(result));
    std::string value = PQgetvalue(result, 0, 0);
    PQclear(result);
    return value;
}

// The same archive as one script of plain SQL, its check included, in one transaction.
void bareArchive(pg_conn* conn)
{
    const char* fields = "date, conn, connipproto, connrecvif, connsrcip, connsrcport, "
                         "conndestif, conndestip, conndestport, origsent, termsent, rule";
    run(conn, "BEGIN");
    run(conn, "SELECT pg_advisory_xact_lock(1)");
    run(conn, "CREATE SCHEMA bare_backup");
    for (const char* partition : { "statistic_2006_06", "statistic_other" }) {
        run(conn, std::string("ALTER TABLE Statistic DETACH PARTITION ") + partition);
        run(conn, std::string("ALTER TABLE ") + partition + " SET SCHEMA bare_backup");
    }
    run(conn, "CREATE TABLE statistic_other PARTITION OF Statistic DEFAULT");
    run(conn,
        "CREATE TABLE statistic_2006_06 PARTITION OF Statistic FOR VALUES FROM ('2006-06') TO "
        "('2006-07')");
    run(conn,
        "CREATE VIEW bare_backup.statistic AS SELECT * FROM bare_backup.statistic_2006_06 UNION "
        "ALL SELECT * FROM bare_backup.statistic_other");
    run(conn,
        std::string("INSERT INTO Statistic (") + fields
            + ") SELECT substr(date, 1, 10) || ' 23:59:59', 'Arc', 'Arc', min(connrecvif COLLATE "
              "\"C\"), min(connsrcip COLLATE \"C\"), 0, min(conndestif COLLATE \"C\"), "
              "min(conndestip COLLATE \"C\"), 0, sum(origsent), sum(termsent), 'Arc' FROM "
              "bare_backup.statistic WHERE date >= '2006-06-01' AND date < '2006-06-30' GROUP BY "
              "substr(date, 1, 10), lower(connrecvif COLLATE \"C\"), lower(connsrcip COLLATE "
              "\"C\"), lower(conndestif COLLATE \"C\"), lower(conndestip COLLATE \"C\")");
    run(conn,
        std::string("INSERT INTO Statistic (id, ") + fields + ") SELECT id, " + fields
            + " FROM bare_backup.statistic WHERE date >= '2006-06-30' OR date IS NULL ORDER BY id");
    run(conn, "CREATE TABLE bare_backup.ipanddomain AS SELECT * FROM IPandDomain ORDER BY id");
    run(conn, "CREATE TABLE bare_backup.resumepoint AS SELECT * FROM ResumePoint");
    const std::string daysDiffer = single(conn,
        "SELECT count(*) FROM (SELECT substr(date, 1, 10) AS day, sum(origsent) AS o, "
        "sum(termsent) AS t FROM bare_backup.statistic WHERE date >= '2006-06-01' AND date < "
        "'2006-06-30' GROUP BY 1) old FULL JOIN (SELECT substr(date, 1, 10) AS day, "
        "sum(origsent) AS o, sum(termsent) AS t FROM Statistic WHERE conn = 'Arc' GROUP BY 1) "
        "new USING (day) WHERE old.o IS DISTINCT FROM new.o OR old.t IS DISTINCT FROM new.t");
    const std::string keptDiffer = single(conn,
        "SELECT (SELECT count(*) FROM bare_backup.statistic WHERE date >= '2006-06-30' OR date "
        "IS NULL) - (SELECT count(*) FROM Statistic WHERE date >= '2006-06-30' OR date IS NULL)");
    if (daysDiffer != "0" || keptDiffer != "0")
        die("the bare script's check failed");
    run(conn, "COMMIT");
}

std::string recordsOf(pg_conn* conn)
{
    return single(conn,
        "SELECT count(*) || ' records, ' || sum(origsent) || '/' || sum(termsent) "
        "|| ' bytes' FROM Statistic");
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QString server = qEnvironmentVariable("VIREL_TEST_POSTGRES");
    long long records = 1'000'000;
    int repeats = 3;
    virel::bench::BenchOptions("bench_serverarchive [--server CONNINFO] [--records N] [--repeat R]")
        .add("--server", server)
        .add("--records", records, 1)
        .add("--repeat", repeats, 1)
        .parse(argc, argv);
    virel::bench::useTestServer(server);
    try {
        Timing ours;
        Timing bare;
        double peak = 0;
        std::string ourResult;
        std::string bareResult;
        for (int r = 0; r < repeats; ++r) {
            {
                virel::test::ScratchServer scratch;
                virel::openStore(virel::StoreLocation::server(scratch.address()), {});
                fill(scratch.connection(), records);
                QTemporaryDir folder;
                QFile ini(folder.filePath(QStringLiteral("database.ini")));
                if (!ini.open(QIODevice::WriteOnly) || ini.write(scratch.address().toUtf8()) < 0)
                    die("cannot write database.ini");
                ini.close();
                ::bench::resetPeakMemory();
                const auto start = Clock::now();
                const double cpu = cpuSeconds();
                virel::ArchiveRun::Hooks hooks;
                // With VIREL_BENCH_STAGES=1 each Log entry is printed with the time it came.
                if (qEnvironmentVariableIntValue("VIREL_BENCH_STAGES") == 1)
                    hooks.log = [start](const virel::ArchiveEntry& entry) {
                        std::printf("  %7.3f s  %s\n", secondsSince(start),
                            virel::archiveEntryText(entry).toUtf8().constData());
                    };
                const virel::ArchiveOutcome outcome
                    = virel::runArchive(virel::AppFolder(folder.path()), virel::Clock::system(),
                        { QDate(2006, 6, 1), QDate(2006, 6, 30) }, std::move(hooks));
                ours.keepBest(secondsSince(start), cpuSeconds() - cpu);
                peak = std::max(peak, ::bench::peakMemoryMiB());
                if (!outcome.replaced)
                    die(virel::archiveFailureText(outcome).toUtf8().constData());
                ourResult = recordsOf(scratch.connection().handle());
            }
            {
                virel::test::ScratchServer scratch;
                virel::openStore(virel::StoreLocation::server(scratch.address()), {});
                fill(scratch.connection(), records);
                // A bare run stopped short (by a failure) leaves its backup behind.
                run(scratch.connection().handle(), "DROP SCHEMA IF EXISTS bare_backup CASCADE");
                const auto start = Clock::now();
                const double cpu = cpuSeconds();
                bareArchive(scratch.connection().handle());
                bare.keepBest(secondsSince(start), cpuSeconds() - cpu);
                bareResult = recordsOf(scratch.connection().handle());
                run(scratch.connection().handle(), "DROP SCHEMA bare_backup CASCADE");
            }
        }
        std::printf("archived 29 of 30 days of %lld records: %s (bare script: %s)%s\n", records,
            ourResult.c_str(), bareResult.c_str(), ourResult == bareResult ? "" : "  MISMATCH");
        std::printf("archive through the store %8.3f s wall (%.3f s cpu here); bare libpq script "
                    "%.3f s wall; ratio %.2f wall\n",
            ours.wall, ours.cpu, bare.wall, ours.wall / bare.wall);
        std::printf("peak memory over the archive: %.0f MiB\n", peak);
    } catch (const virel::AppError& error) {
        die(error.message().toUtf8().constData());
    }
    return 0;
}
