// How fast "Архивация базы" shrinks a large database, against the floor set by SQLite.
//
// The benchmark makes a working database of N records spread evenly over D days (or
// reuses one made before, --db), then archives its first D - 1 days through the same
// code as the archive panel: the backup copy, the new database built and checked, the
// rename. In the same run a bare loop over the sqlite3 C API does the same grouped
// query per day and the same inserts (the summaries, the records of the last day, the
// name pairs) into a fresh database of the same schema, in one transaction; and a fair
// bare script makes the same result as the archive without checking it (the backup,
// the summaries, the kept records, the pairs, the indexes and the new base's day
// summaries, see fairBareArchive). It prints the times and the ratios to both; the
// target is the one to the fair script. It archives once more as the window does, the steps as
// a job off this thread, and prints that time and the longest the event loop of this
// thread stood still meanwhile. For the command line's run it prints the peak memory
// and the most disk space the folder (and SQLite's temporary files) took at any moment,
// against the base, its backup and the new base side by side.
//
//   bench_archive [--records N] [--days D] [--repeat R] [--db FILE] [--dir FOLDER]
//
// --db names the generated database to keep and reuse (it is made when missing); with
// VIREL_BENCH_STAGES=1 in the environment every step of the run that took over 0.2 s
// is printed, to see where the time goes.
#include "BenchOptions.h"
#include "BenchTiming.h"
#include "DiskPeak.h"
#include "EventLoopStall.h"
#include "ProcessMemory.h"
#include "SyntheticTraffic.h"
#include "archive/ArchiveDay.h"
#include "archive/ArchiveRun.h"
#include "archive/ArchiveTexts.h"
#include "core/AppFolder.h"
#include "core/Clock.h"
#include "store/Database.h"
#include "store/DaySummaries.h"
#include "store/Schema.h"
#include "store/Transaction.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using virel::bench::cpuSeconds;
using virel::bench::die;
using virel::bench::secondsSince;
using virel::bench::Timing;
using SteadyClock = virel::bench::Clock;

const QDate kFirstDay(2006, 6, 1);

void exec(sqlite3* db, const char* sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        die(sql, db);
}

// A firewall's month: LAN clients (a few of them busy) reaching mostly their own
// usual remote hosts, some servers in the DMZ, open and close events in turn. A day
// holds about a quarter as many address pairs as records, as real traffic does.
void generate(const QString& path, long long records, int days, int pairs)
{
    QFile::remove(path);
    virel::Database database
        = virel::Database::open(path, virel::Database::OpenMode::CreateIfMissing);
    virel::createSchema(database);
    // Filling the table first and indexing it afterwards is several times faster than
    // keeping the indexes up to date row by row; the indexes are createSchema's own.
    std::vector<std::string> indexes;
    {
        virel::Statement select = database.prepare(
            "SELECT sql FROM sqlite_master WHERE type = 'index' AND tbl_name = 'Statistic' AND "
            "sql IS NOT NULL");
        while (select.step())
            indexes.emplace_back(select.utf8At(0));
    }
    database.runScript("PRAGMA cache_size = -262144");
    virel::Transaction transaction(database);
    for (const char* name : { "Statistic_date", "Statistic_connsrcip", "Statistic_conndestip" })
        database.runScript(std::string("DROP INDEX IF EXISTS ") + name);

    std::vector<std::string> clients;
    for (int i = 1; i <= 120; ++i)
        clients.push_back("192.168.0." + std::to_string(i));
    std::vector<std::string> remotes;
    for (int i = 0; i < 5000; ++i)
        remotes.push_back(i % 3 == 0
                ? "www.site" + std::to_string(i) + ".example.ru"
                : std::to_string(64 + i % 150) + "." + std::to_string(i * 7 % 256) + "."
                    + std::to_string(i * 13 % 256) + "." + std::to_string(1 + i % 250));
    const int ports[] = { 80, 443, 25, 110, 53, 8080, 21, 22 };
    virel::bench::BenchRandom random(88172645463325252ULL);
    const long long span = 86400LL * days;
    virel::bench::appendTraffic(database, records, [&](std::int64_t i, auto& record) {
        const long long second = i * span / records;
        char time[16];
        std::snprintf(time, sizeof time, "%02lld:%02lld:%02lld", second % 86400 / 3600,
            second % 3600 / 60, second % 60);
        record.date = virel::storedDateTime(kFirstDay.addDays(second / 86400), time);
        const std::uint32_t route = random.below(100);
        record.inInterface = route < 80 ? "lan" : route < 90 ? "wan" : route < 95 ? "lan" : "dmz";
        record.outInterface = route < 80 ? "wan" : route < 95 ? "dmz" : "wan";
        std::uint32_t client = random.below(120);
        client = client * client / 120;
        const std::uint32_t near = random.below(300) * random.below(300) / 300;
        const bool close = i % 2 == 1;
        record.conn = close ? "close" : "open";
        record.protocol = random.below(100) < 85 ? "TCP" : "UDP";
        record.source = clients[client];
        record.sourcePort = 1024 + random.below(64000);
        record.destination = remotes[(client * 53 + near) % remotes.size()];
        record.destinationPort = ports[random.below(8)];
        record.sent = close ? random.below(100000) : 0;
        record.received = close ? random.below(2000000) : 0;
    });
    for (const std::string& index : indexes)
        database.runScript(index);
    virel::Statement pair
        = database.prepare("INSERT INTO IPandDomain (RealIP, DomainName) VALUES (?, ?)");
    for (int i = 0; i < pairs; ++i) {
        pair.bindTextView(1, remotes[std::size_t(i) % remotes.size()]);
        const std::string name = "host" + std::to_string(i) + ".example.ru";
        pair.bindTextView(2, name);
        pair.run();
    }
    transaction.commit();
}

long long count(const QString& path, const char* sql)
{
    virel::Database database = virel::Database::open(path);
    virel::Statement statement = database.prepare(sql);
    const long long value = statement.step() ? statement.int64At(0) : -1;
    statement.reset();
    return value;
}

// The same work as the run's transfer, with nothing of the application's code in the
// way: one grouped query per day, each group bound into an insert, then the records of
// the days after the period and the pairs, row by row, in one transaction.
void bareArchive(const QString& oldPath, const QString& newPath, int days, Timing& timing)
{
    QFile::remove(newPath);
    {
        virel::Database fresh
            = virel::Database::open(newPath, virel::Database::OpenMode::CreateIfMissing);
        virel::createSchema(fresh);
        // SQLite's own floor: no day summaries, which archiving builds on top.
        virel::dropDaySummaries(fresh);
    }
    const auto start = SteadyClock::now();
    const double cpuStart = cpuSeconds();
    sqlite3* oldDb = nullptr;
    sqlite3* newDb = nullptr;
    sqlite3_open(QFile::encodeName(oldPath).constData(), &oldDb);
    sqlite3_open(QFile::encodeName(newPath).constData(), &newDb);
    exec(oldDb, "PRAGMA cache_size = -32768");
    exec(newDb, "PRAGMA cache_size = -32768");
    exec(newDb, "BEGIN");
    sqlite3_stmt* group = nullptr;
    sqlite3_prepare_v2(oldDb,
        "SELECT connrecvif, connsrcip, conndestif, conndestip, sum(origsent), sum(termsent) "
        "FROM Statistic WHERE date BETWEEN ? AND ? GROUP BY connrecvif, connsrcip, conndestif, "
        "conndestip",
        -1, &group, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(newDb,
        "INSERT INTO Statistic (conn, connipproto, connrecvif, connsrcip, connsrcport, "
        "conndestif, conndestip, conndestport, origsent, termsent, rule, date) VALUES "
        "(?,?,?,?,?,?,?,?,?,?,?,?)",
        -1, &insert, nullptr);
    for (int d = 0; d + 1 < days; ++d) {
        const QDate day = kFirstDay.addDays(d);
        const std::string first = virel::storedDateTime(day, "00:00:00");
        const std::string last = virel::storedDateTime(day, "23:59:59");
        sqlite3_bind_text(group, 1, first.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(group, 2, last.c_str(), -1, SQLITE_STATIC);
        while (sqlite3_step(group) == SQLITE_ROW) {
            sqlite3_bind_text(insert, 1, "Arc", -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 2, "Arc", -1, SQLITE_STATIC);
            sqlite3_bind_value(insert, 3, sqlite3_column_value(group, 0));
            sqlite3_bind_value(insert, 4, sqlite3_column_value(group, 1));
            sqlite3_bind_int64(insert, 5, 0);
            sqlite3_bind_value(insert, 6, sqlite3_column_value(group, 2));
            sqlite3_bind_value(insert, 7, sqlite3_column_value(group, 3));
            sqlite3_bind_int64(insert, 8, 0);
            sqlite3_bind_value(insert, 9, sqlite3_column_value(group, 4));
            sqlite3_bind_value(insert, 10, sqlite3_column_value(group, 5));
            sqlite3_bind_text(insert, 11, "Arc", -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 12, last.c_str(), -1, SQLITE_STATIC);
            if (sqlite3_step(insert) != SQLITE_DONE)
                die("bare summary", newDb);
            sqlite3_reset(insert);
        }
        sqlite3_reset(group);
    }
    sqlite3_finalize(group);

    sqlite3_stmt* after = nullptr;
    sqlite3_prepare_v2(oldDb,
        "SELECT conn, connipproto, connrecvif, connsrcip, connsrcport, conndestif, conndestip, "
        "conndestport, origsent, termsent, rule, date FROM Statistic WHERE date >= ? ORDER BY +id",
        -1, &after, nullptr);
    const std::string from = virel::storedDateTime(kFirstDay.addDays(days - 1), "00:00:00");
    sqlite3_bind_text(after, 1, from.c_str(), -1, SQLITE_STATIC);
    while (sqlite3_step(after) == SQLITE_ROW) {
        for (int column = 0; column < 12; ++column)
            sqlite3_bind_value(insert, column + 1, sqlite3_column_value(after, column));
        if (sqlite3_step(insert) != SQLITE_DONE)
            die("bare copy", newDb);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(after);
    sqlite3_finalize(insert);

    sqlite3_stmt* pairs = nullptr;
    sqlite3_prepare_v2(oldDb, "SELECT RealIP, DomainName FROM IPandDomain", -1, &pairs, nullptr);
    sqlite3_stmt* pair = nullptr;
    sqlite3_prepare_v2(
        newDb, "INSERT INTO IPandDomain (RealIP, DomainName) VALUES (?, ?)", -1, &pair, nullptr);
    while (sqlite3_step(pairs) == SQLITE_ROW) {
        sqlite3_bind_value(pair, 1, sqlite3_column_value(pairs, 0));
        sqlite3_bind_value(pair, 2, sqlite3_column_value(pairs, 1));
        if (sqlite3_step(pair) != SQLITE_DONE)
            die("bare pair", newDb);
        sqlite3_reset(pair);
    }
    sqlite3_finalize(pairs);
    sqlite3_finalize(pair);
    exec(newDb, "COMMIT");
    sqlite3_close(oldDb);
    sqlite3_close(newDb);
    timing.keepBest(secondsSince(start), cpuSeconds() - cpuStart);
}

// Every value of a text column that SQLite hands back, for the statements read out of
// the schema.
std::vector<std::string> texts(sqlite3* db, const char* sql)
{
    std::vector<std::string> rows;
    sqlite3_stmt* select = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &select, nullptr) != SQLITE_OK)
        die(sql, db);
    while (sqlite3_step(select) == SQLITE_ROW)
        rows.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(select, 0)));
    sqlite3_finalize(select);
    return rows;
}

void run(sqlite3* db, sqlite3_stmt* statement, const char* what)
{
    if (sqlite3_step(statement) != SQLITE_DONE)
        die(what, db);
    sqlite3_reset(statement);
}

// What a competent program without our checks would do to make the same archived
// base: the backup as the same page copy of base.mdb (no journal, no syncs while it is
// written), then in one transaction on a new file of the full schema, the backup
// attached: the traffic table's indexes and the day summaries' triggers dropped, one
// grouped INSERT ... SELECT per day, one INSERT ... SELECT of the records kept (those
// from the end day on and those whose date names no day, as the archive keeps them),
// the pairs and the resume point, the indexes made again, the day summaries and the
// list of irregular records each one grouped INSERT ... SELECT over the new records,
// the triggers back. Nothing of it is read back or compared.
void fairBareArchive(const QString& basePath, const QString& backupPath, const QString& newPath,
    int days, Timing& timing)
{
    QFile::remove(backupPath);
    QFile::remove(newPath);
    {
        virel::Database fresh
            = virel::Database::open(newPath, virel::Database::OpenMode::CreateIfMissing);
        virel::createSchema(fresh);
    }
    const auto start = SteadyClock::now();
    const double cpuStart = cpuSeconds();
    sqlite3* base = nullptr;
    sqlite3* copy = nullptr;
    sqlite3_open(QFile::encodeName(basePath).constData(), &base);
    sqlite3_open(QFile::encodeName(backupPath).constData(), &copy);
    exec(copy, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF");
    sqlite3_backup* backup = sqlite3_backup_init(copy, "main", base, "main");
    if (!backup || sqlite3_backup_step(backup, -1) != SQLITE_DONE
        || sqlite3_backup_finish(backup) != SQLITE_OK)
        die("bare backup", copy);
    sqlite3_close(copy);
    sqlite3_close(base);

    sqlite3* newDb = nullptr;
    sqlite3_open(QFile::encodeName(newPath).constData(), &newDb);
    exec(newDb, "PRAGMA cache_size = -32768");
    sqlite3_stmt* attach = nullptr;
    sqlite3_prepare_v2(newDb, "ATTACH DATABASE ? AS old", -1, &attach, nullptr);
    const QByteArray backupName = QFile::encodeName(backupPath);
    sqlite3_bind_text(attach, 1, backupName.constData(), -1, SQLITE_TRANSIENT);
    run(newDb, attach, "bare attach");
    sqlite3_finalize(attach);
    exec(newDb, "BEGIN");
    const std::vector<std::string> indexes = texts(newDb,
        "SELECT sql FROM main.sqlite_master WHERE type = 'index' AND tbl_name = 'Statistic' "
        "AND sql IS NOT NULL");
    const std::vector<std::string> triggers
        = texts(newDb, "SELECT sql FROM main.sqlite_master WHERE type = 'trigger'");
    for (const std::string& name : texts(newDb,
             "SELECT 'DROP INDEX main.' || name FROM main.sqlite_master WHERE type = 'index' "
             "AND tbl_name = 'Statistic' AND sql IS NOT NULL UNION ALL SELECT 'DROP TRIGGER "
             "main.' || name FROM main.sqlite_master WHERE type = 'trigger'"))
        exec(newDb, name.c_str());

    const char* fields = "conn, connipproto, connrecvif, connsrcip, connsrcport, conndestif, "
                         "conndestip, conndestport, origsent, termsent, rule, date";
    sqlite3_stmt* group = nullptr;
    sqlite3_prepare_v2(newDb,
        "INSERT INTO main.Statistic (conn, connipproto, connrecvif, connsrcip, connsrcport, "
        "conndestif, conndestip, conndestport, origsent, termsent, rule, date) SELECT 'Arc', "
        "'Arc', connrecvif, connsrcip, 0, conndestif, conndestip, 0, sum(origsent), "
        "sum(termsent), 'Arc', ?3 FROM old.Statistic WHERE date >= ?1 AND date < ?2 GROUP BY "
        "connrecvif, connsrcip, conndestif, conndestip",
        -1, &group, nullptr);
    for (int d = 0; d + 1 < days; ++d) {
        const QDate day = kFirstDay.addDays(d);
        const std::string first = virel::storedDay(day);
        const std::string past = virel::pastStoredDay(day);
        const std::string last = virel::storedDateTime(day, "23:59:59");
        sqlite3_bind_text(group, 1, first.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(group, 2, past.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(group, 3, last.c_str(), -1, SQLITE_STATIC);
        run(newDb, group, "bare summaries");
    }
    sqlite3_finalize(group);

    sqlite3_stmt* kept = nullptr;
    const std::string keptSql = std::string("INSERT INTO main.Statistic (") + fields + ") SELECT "
        + fields
        + " FROM old.Statistic WHERE date >= ?1 OR date IS NULL OR (date < ?1 AND NOT "
          "(typeof(date) = 'text' AND date(julianday(substr(date, 1, 10))) IS substr(date, 1, "
          "10))) ORDER BY +id";
    sqlite3_prepare_v2(newDb, keptSql.c_str(), -1, &kept, nullptr);
    const std::string endDay = virel::storedDay(kFirstDay.addDays(days - 1));
    sqlite3_bind_text(kept, 1, endDay.c_str(), -1, SQLITE_STATIC);
    run(newDb, kept, "bare kept records");
    sqlite3_finalize(kept);
    exec(newDb,
        "INSERT INTO main.IPandDomain (RealIP, DomainName) SELECT RealIP, DomainName FROM "
        "old.IPandDomain ORDER BY id; DELETE FROM main.ResumePoint; INSERT INTO main.ResumePoint "
        "(id, "
        "resumeLine, previousLine, lineOffset, logSize, logInode) SELECT id, resumeLine, "
        "previousLine, lineOffset, logSize, logInode FROM old.ResumePoint");
    for (const std::string& index : indexes)
        exec(newDb, index.c_str());
    const std::string plain = virel::plainRecordSql();
    for (const char* table : { "SourceDay", "DestinationDay" }) {
        const std::string column = table[0] == 'S' ? "connsrcip" : "conndestip";
        const std::string sql = std::string("INSERT INTO main.") + table
            + " (day, address, records, origsent, termsent) SELECT substr(date, 1, 10), " + column
            + " COLLATE BINARY, count(*), sum(origsent), sum(termsent) FROM main.Statistic WHERE "
            + plain + " GROUP BY 1, 2";
        exec(newDb, sql.c_str());
    }
    exec(newDb,
        ("INSERT INTO main.IrregularRecord (id, date) SELECT id, date FROM main.Statistic WHERE "
         "NOT "
            + plain)
            .c_str());
    for (const std::string& trigger : triggers)
        exec(newDb, trigger.c_str());
    exec(newDb, "COMMIT");
    exec(newDb, "DETACH DATABASE old");
    sqlite3_close(newDb);
    timing.keepBest(secondsSince(start), cpuSeconds() - cpuStart);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    long long records = 5'000'000;
    int days = 30;
    int repeats = 3;
    int pairs = 3000;
    QString source;
    QString folder;
    virel::bench::BenchOptions(
        "bench_archive [--records N] [--days D] [--repeat R] [--db FILE] [--dir FOLDER]")
        .add("--records", records)
        .add("--days", days, 2)
        .add("--repeat", repeats, 1)
        .add("--db", source)
        .add("--dir", folder)
        .parse(argc, argv);
    QTemporaryDir scratch(virel::bench::scratchTemplate(folder));
    if (source.isEmpty())
        source = scratch.filePath(QStringLiteral("source.mdb"));
    if (!QFile::exists(source)) {
        std::printf("making %s: %lld records over %d days...\n", qPrintable(source), records, days);
        std::fflush(stdout);
        const auto start = SteadyClock::now();
        generate(source, records, days, pairs);
        std::printf("made in %.1f s\n", secondsSince(start));
    }
    records = count(source, "SELECT count(*) FROM Statistic");
    const double sourceMiB = double(QFile(source).size()) / (1 << 20);

    const QDir appDir(scratch.filePath(QStringLiteral("app")));
    QDir().mkpath(appDir.path());
    const virel::AppFolder appFolder(appDir.path());
    {
        virel::Database empty = virel::Database::open(
            appFolder.emptyDatabaseFile(), virel::Database::OpenMode::CreateIfMissing);
        virel::createSchema(empty);
    }
    const virel::ArchivePeriod period { kFirstDay, kFirstDay.addDays(days - 1) };

    Timing archive;
    Timing inJob;
    Timing bare;
    Timing fairBare;
    qint64 worstStallMs = 0;
    long long kept = 0;
    std::int64_t diskPeak = 0;
    double memoryPeakMiB = 0;
    double newBaseMiB = 0;
    // What the folder holds before a run: base.mdb and the template.
    double folderMiB = 0;
    bench::DiskPeak disk(QFile::encodeName(appDir.path()).toStdString());
    // base.mdb as the source, nothing else of an earlier run beside it.
    const auto freshFolder = [&] {
        for (const QString& name : appDir.entryList({ QStringLiteral("*.mdb*") }, QDir::Files))
            if (name != QLatin1String("empty.mdb"))
                QFile::remove(appDir.filePath(name));
        if (!QFile::copy(source, appFolder.databaseFile())) {
            std::fprintf(stderr, "cannot copy %s\n", qPrintable(source));
            std::exit(1);
        }
    };
    const auto checkOutcome = [&](const virel::ArchiveOutcome& outcome) {
        if (!outcome.replaced) {
            std::fprintf(
                stderr, "archiving failed: %s\n", qPrintable(virel::archiveFailureText(outcome)));
            std::exit(1);
        }
        const long long archived
            = count(appFolder.databaseFile(), "SELECT count(*) FROM Statistic");
        if (kept != 0 && archived != kept) {
            std::fprintf(stderr, "one run kept %lld records, another %lld\n", kept, archived);
            std::exit(1);
        }
        kept = archived;
    };
    for (int run = 0; run < repeats; ++run) {
        freshFolder();
        QString lastEntry;
        virel::ArchiveRun::Hooks hooks;
        auto previous = SteadyClock::now();
        QString previousEntry;
        hooks.log = [&](const virel::ArchiveEntry& logged) {
            const QString entry = virel::archiveEntryText(logged);
            if (std::getenv("VIREL_BENCH_STAGES") && secondsSince(previous) > 0.2)
                std::printf(
                    "  %6.2f s after %s\n", secondsSince(previous), qPrintable(previousEntry));
            previous = SteadyClock::now();
            previousEntry = entry;
            lastEntry = entry;
        };
        folderMiB = double(disk.inUse()) / (1 << 20);
        bench::resetPeakMemory();
        disk.start();
        auto start = SteadyClock::now();
        double cpuStart = cpuSeconds();
        const virel::ArchiveOutcome outcome
            = virel::runArchive(appFolder, virel::Clock::system(), period, hooks);
        archive.keepBest(secondsSince(start), cpuSeconds() - cpuStart);
        diskPeak = std::max(diskPeak, disk.stop());
        // The first run's: a later one starts with what the earlier runs' threads left
        // to the allocator.
        if (run == 0)
            memoryPeakMiB = bench::peakMemoryMiB();
        checkOutcome(outcome);
        newBaseMiB = double(QFile(appFolder.databaseFile()).size()) / (1 << 20);
        if (run == 0)
            std::printf("%s\n", qPrintable(lastEntry));

        // The window's way: the same steps as a job, the event loop of this thread
        // serving the Log entries and a timer that records its own lateness.
        freshFolder();
        virel::ArchiveRun::Hooks quiet;
        quiet.log = [&lastEntry](const virel::ArchiveEntry& entry) {
            lastEntry = virel::archiveEntryText(entry);
        };
        virel::ArchiveRun job(appFolder, virel::Clock::system(), period, quiet);
        QEventLoop loop;
        QObject::connect(&job, &virel::ArchiveRun::finished, &loop, &QEventLoop::quit);
        virel::bench::EventLoopStall stall;
        start = SteadyClock::now();
        cpuStart = cpuSeconds();
        stall.start();
        job.start();
        loop.exec();
        worstStallMs = std::max(worstStallMs, stall.stop());
        inJob.keepBest(secondsSince(start), cpuSeconds() - cpuStart);
        checkOutcome(job.outcome());

        bareArchive(source, scratch.filePath(QStringLiteral("bare.mdb")), days, bare);
        const long long bareKept
            = count(scratch.filePath(QStringLiteral("bare.mdb")), "SELECT count(*) FROM Statistic");
        if (bareKept != kept) {
            std::fprintf(
                stderr, "the bare loop kept %lld records, archiving %lld\n", bareKept, kept);
            return 1;
        }
        fairBareArchive(source, scratch.filePath(QStringLiteral("fair-backup.mdb")),
            scratch.filePath(QStringLiteral("fair.mdb")), days, fairBare);
        const long long fairKept
            = count(scratch.filePath(QStringLiteral("fair.mdb")), "SELECT count(*) FROM Statistic");
        if (fairKept != kept) {
            std::fprintf(
                stderr, "the fair bare script kept %lld records, archiving %lld\n", fairKept, kept);
            return 1;
        }
        QFile::remove(scratch.filePath(QStringLiteral("fair-backup.mdb")));
    }

    std::printf("database: %lld records over %d days, %.0f MiB; %d days archived into %lld "
                "records\n",
        records, days, sourceMiB, days - 1, kept);
    std::printf("best of %d runs     wall s    cpu s\n", repeats);
    std::printf("archiving        %8.2f %8.2f   (backup copy, build, check, rename)\n",
        archive.wall, archive.cpu);
    std::printf("archiving as job %8.2f %8.2f   (as the window runs it)\n", inJob.wall, inJob.cpu);
    std::printf(
        "bare loop        %8.2f %8.2f   (grouped query and inserts only)\n", bare.wall, bare.cpu);
    std::printf("fair bare script %8.2f %8.2f   (the same result, no check)\n", fairBare.wall,
        fairBare.cpu);
    std::printf("ratio archiving/bare loop: %.2f wall, %.2f cpu\n", archive.wall / bare.wall,
        archive.cpu / bare.cpu);
    std::printf("ratio archiving/fair bare: %.2f wall, %.2f cpu (target at most 1.20)\n",
        archive.wall / fairBare.wall, archive.cpu / fairBare.cpu);
    std::printf("ratio as job/fair bare: %.2f wall, %.2f cpu\n", inJob.wall / fairBare.wall,
        inJob.cpu / fairBare.cpu);
    std::printf("event loop's worst stall during a run as a job: %lld ms (target under 100)\n",
        static_cast<long long>(worstStallMs));
    // The folder as it was (base.mdb and the template), the backup and the new base.
    const double peakMiB = double(diskPeak) / (1 << 20);
    const double budgetMiB = folderMiB + sourceMiB + newBaseMiB;
    std::printf("peak memory of the first command line's run: %.0f MiB\n", memoryPeakMiB);
    std::printf("peak disk: %.1f MiB = %.2f x the base; the folder before + backup + new base "
                "%.1f MiB (%.1f + %.1f + %.1f): %s %.0f KiB\n",
        peakMiB, peakMiB / sourceMiB, budgetMiB, folderMiB, sourceMiB, newBaseMiB,
        peakMiB <= budgetMiB ? "under by" : "over by", std::abs(peakMiB - budgetMiB) * 1024);
    return 0;
}
