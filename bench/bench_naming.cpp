// How fast name discovery and the replacement of addresses by names run on a large
// traffic table, each against a bare reference measured in the same run.
//
// Discovery: N distinct addresses (half destinations, half sources) answered by a
// resolver that takes a fixed delay per lookup, against a one-by-one loop of the same
// lookups over a sample, scaled to N. Replacement: P pairs over a table of R records of
// which U still hold a source and a destination address that a pair names (the rest
// were named at import), through the same code as the window's button, against a bare
// loop of the same work in one transaction on a copy of the same file, the best of
// `--repeat` rounds (3) of each, the replacement committing a group every `--group-ms`
// (the application's own bound unless given); `--db FILE` keeps the generated base for
// later runs.
// Both run as the address-name window runs them, off the event loop's thread, and print
// the longest time the event loop was kept from turning meanwhile.
//
//   bench_naming [--addresses N] [--delay-ms D] [--sample S] [--records R] [--pairs P]
//                [--unnamed U] [--repeat N] [--group-ms G] [--db FILE] [--dir FOLDER]
//                [--only discovery|replacement]
#include "BenchOptions.h"
#include "BenchTiming.h"
#include "EventLoopStall.h"
#include "ProcessMemory.h"
#include "SyntheticTraffic.h"
#include "naming/AddressReplacement.h"
#include "naming/NameDiscovery.h"
#include "naming/NamingTexts.h"
#include "naming/PingMe.h"
#include "naming/ReverseResolver.h"
#include "store/Database.h"
#include "store/ResultSet.h"
#include "store/Schema.h"
#include "store/Transaction.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <sqlite3.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

using virel::bench::secondsSince;
using Clock = virel::bench::Clock;

// Names every address but each tenth, after the same delay for every lookup.
class DelayedResolver : public virel::ReverseResolver {
public:
    explicit DelayedResolver(std::chrono::milliseconds delay)
        : m_delay(delay)
    {
    }
    std::optional<QByteArray> officialName(std::uint32_t address) override
    {
        std::this_thread::sleep_for(m_delay);
        if (address % 10 == 0)
            return std::nullopt;
        return "host-" + QByteArray::number(address) + ".example.com";
    }

private:
    std::chrono::milliseconds m_delay;
};

QString address(int first, int index)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(first)
        .arg(index / 62500 % 250)
        .arg(index / 250 % 250)
        .arg(index % 250 + 1);
}

int benchDiscovery(const QString& folder, int addresses, int delayMs, int sample)
{
    const QString file = QDir(folder).filePath(QStringLiteral("discovery.mdb"));
    QFile::remove(file);
    virel::Database database
        = virel::Database::open(file, virel::Database::OpenMode::CreateIfMissing);
    virel::createSchema(database);
    QStringList all;
    {
        virel::Transaction transaction(database);
        for (int i = 0; i < addresses / 2; ++i) {
            const QString source = address(192, i);
            const QString destination = address(10, i);
            database.execute("insert into Statistic (date, connsrcip, conndestip) values "
                             "('2006-06-26 10:00:00', ?, ?)",
                { source, destination });
            all << source << destination;
        }
        transaction.commit();
    }
    DelayedResolver resolver { std::chrono::milliseconds(delayMs) };

    // The bare reference: one lookup after another, as the window once ran them.
    const auto bareStart = Clock::now();
    for (int i = 0; i < sample; ++i)
        virel::PingMe::AddrToName(all[i % all.size()], resolver);
    const double bareEach = secondsSince(bareStart) / sample;
    const double sequential = bareEach * all.size();

    // As the window runs it: a job of its own on a connection of its own.
    virel::NameDiscovery discovery(virel::StoreLocation::file(file), resolver);
    virel::DiscoveryResult result;
    QEventLoop loop;
    QObject::connect(
        &discovery, &virel::NameDiscovery::finished, &loop, [&](const virel::DiscoveryResult& r) {
            result = r;
            loop.quit();
        });
    virel::bench::EventLoopStall stalls;
    stalls.start();
    const auto start = Clock::now();
    discovery.start();
    loop.exec();
    const double wall = secondsSince(start);
    const qint64 stallMs = stalls.stop();

    std::printf("discovery: %lld distinct addresses, %d ms per lookup, %d in flight\n",
        static_cast<long long>(all.size()), delayMs, virel::LookupPipeline::kDefaultInFlight);
    std::printf("  pairs appended: %d destination, %d source\n", result.destinationPairs,
        result.sourcePairs);
    std::printf("  discovery        %8.3f s (target at most 6 s)\n", wall);
    std::printf("  one by one       %8.3f s (%.1f ms per lookup over %d lookups, scaled)\n",
        sequential, bareEach * 1000, sample);
    std::printf("  speed-up %.1f times (target at least 16)\n", sequential / wall);
    std::printf("  longest event-loop stall %lld ms (target under 100 ms)\n",
        static_cast<long long>(stallMs));
    return 0;
}

// One transaction of records, with the schema's indexes in place. One record in every
// `stride` still holds a source and a destination address that a pair names; the others
// hold names the import put in and addresses without a pair.
void generateTraffic(const QString& file, qint64 records, qint64 stride,
    const std::vector<std::string>& pairSources, const std::vector<std::string>& pairDestinations)
{
    std::vector<std::string> namedSources;
    std::vector<std::string> otherDestinations;
    for (int i = 0; i < 5000; ++i)
        namedSources.push_back("pc" + std::to_string(i) + ".office.lan");
    for (int i = 0; i < 100000; ++i)
        otherDestinations.push_back(address(172, i).toStdString());

    QFile::remove(file);
    virel::Database database
        = virel::Database::open(file, virel::Database::OpenMode::CreateIfMissing);
    virel::createSchema(database);
    database.runScript("PRAGMA cache_size = -1048576");
    virel::bench::BenchRandom random(7);
    const auto pick = [&](const std::vector<std::string>& pool) -> const std::string& {
        return pool[random.next() % pool.size()];
    };
    virel::Transaction transaction(database);
    virel::bench::appendTraffic(database, records, [&](std::int64_t n, auto& record) {
        const bool unnamed = n % stride == 0;
        char date[32];
        std::snprintf(date, sizeof date, "2006-%02d-%02d %02d:%02d:%02d", int(6 + n / 2592000 % 6),
            int(1 + n / 86400 % 28), int(n / 3600 % 24), int(n / 60 % 60), int(n % 60));
        record.date = date;
        record.protocol = "tcp";
        record.source = pick(unnamed ? pairSources : namedSources);
        record.sourcePort = 1024 + random.below(60000);
        record.destination = pick(unnamed ? pairDestinations : otherDestinations);
        record.destinationPort = random.below(2) ? 80 : 443;
        record.sent = random.below(100000);
        record.received = random.below(1000000);
        record.rule = "LAN";
    });
    transaction.commit();
}

// The pairs as the replacement reads them, over the bare C API.
struct BarePair {
    std::string address;
    std::string name;
};

sqlite3_stmt* barePrepare(sqlite3* db, const char* sql)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    return statement;
}

void bareExec(sqlite3* db, const std::string& sql)
{
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
}

// Runs a statement with two texts bound; the rows it changed.
int bareRun(
    sqlite3* db, sqlite3_stmt* statement, const std::string& first, const std::string& second)
{
    sqlite3_bind_text(statement, 1, first.data(), int(first.size()), SQLITE_STATIC);
    sqlite3_bind_text(statement, 2, second.data(), int(second.size()), SQLITE_STATIC);
    if (sqlite3_step(statement) != SQLITE_DONE)
        throw std::runtime_error(sqlite3_errmsg(db));
    sqlite3_reset(statement);
    return sqlite3_changes(db);
}

// The bare reference: the same work in one transaction, straight over the sqlite3 C
// API with the application's page cache: the two updates per pair that differs from
// its address with the same exact matching, and the day summaries moved from the
// address to the name by the same statements, the summary triggers set aside as the
// application sets them aside. What it lacks is the grouping into transactions, the
// progress and the stop requests. Returns the field values rewritten.
qint64 bareReplacement(const QString& file)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr)
        != SQLITE_OK)
        throw std::runtime_error("cannot open " + file.toStdString());
    qint64 rewritten = 0;
    try {
        bareExec(db, "PRAGMA cache_size = -32768");
        std::vector<BarePair> pairs;
        sqlite3_stmt* list = barePrepare(db,
            "select RealIP, DomainName from IPandDomain where RealIP is not null "
            "order by DomainName, id");
        while (sqlite3_step(list) == SQLITE_ROW) {
            const auto text = [&](int column) {
                const auto* value = sqlite3_column_text(list, column);
                return value ? std::string(reinterpret_cast<const char*>(value)) : std::string();
            };
            pairs.push_back({ text(0), text(1) });
        }
        sqlite3_finalize(list);
        std::string triggers;
        std::string dropTriggers;
        sqlite3_stmt* schema = barePrepare(db,
            "select name, sql from sqlite_master where type = 'trigger' and tbl_name = "
            "'Statistic'");
        while (sqlite3_step(schema) == SQLITE_ROW) {
            dropTriggers += std::string("drop trigger ")
                + reinterpret_cast<const char*>(sqlite3_column_text(schema, 0)) + ";\n";
            triggers += std::string(reinterpret_cast<const char*>(sqlite3_column_text(schema, 1)))
                + ";\n";
        }
        sqlite3_finalize(schema);

        bareExec(db, "BEGIN IMMEDIATE");
        bareExec(db, dropTriggers);
        const auto merge = [&](const char* table) {
            return barePrepare(db,
                (std::string("insert into ") + table
                    + " (day, address, records, origsent, termsent) select day, ?1, records, "
                      "origsent, termsent from "
                    + table
                    + " where address = ?2 on conflict (day, address) do update set records = "
                      "records + excluded.records, origsent = origsent + excluded.origsent, "
                      "termsent = termsent + excluded.termsent")
                    .c_str());
        };
        const auto remove = [&](const char* table) {
            // ?2 as in the merge, so that both take the same two values.
            return barePrepare(
                db, (std::string("delete from ") + table + " where address = ?2").c_str());
        };
        struct Column {
            sqlite3_stmt* update;
            sqlite3_stmt* merge;
            sqlite3_stmt* remove;
        };
        Column columns[] = {
            { barePrepare(db,
                  "update Statistic set conndestip = ?1 where conndestip = ?2 "
                  "and conndestip = ?2 collate binary"),
                merge("DestinationDay"), remove("DestinationDay") },
            { barePrepare(db,
                  "update Statistic set connsrcip = ?1 where connsrcip = ?2 "
                  "and connsrcip = ?2 collate binary"),
                merge("SourceDay"), remove("SourceDay") },
        };
        for (const BarePair& pair : pairs) {
            if (pair.name.empty() || pair.name == pair.address)
                continue;
            for (Column& column : columns) {
                const int changed = bareRun(db, column.update, pair.name, pair.address);
                rewritten += changed;
                if (changed == 0)
                    continue;
                bareRun(db, column.merge, pair.name, pair.address);
                bareRun(db, column.remove, pair.name, pair.address);
            }
        }
        for (Column& column : columns)
            for (sqlite3_stmt* statement : { column.update, column.merge, column.remove })
                sqlite3_finalize(statement);
        bareExec(db, triggers);
        bareExec(db, "COMMIT");
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    sqlite3_close(db);
    return rewritten;
}

// What this process has written to files so far, in MiB (0 where Linux's figures are
// not there): the rewritten pages, as often as each run writes them.
double writtenMiB()
{
    std::FILE* io = std::fopen("/proc/self/io", "r");
    if (!io)
        return 0;
    char line[256];
    double bytes = 0;
    while (std::fgets(line, sizeof line, io))
        if (std::strncmp(line, "wchar:", 6) == 0)
            bytes = std::atof(line + 6);
    std::fclose(io);
    return bytes / 1048576;
}

void copyOver(const QString& from, const QString& to)
{
    QFile::remove(to);
    if (!QFile::copy(from, to))
        throw std::runtime_error("cannot copy " + from.toStdString());
    // The copy's writes reach the disk before the timing starts, not during it.
    ::sync();
}

// Both runs start from a copy of the same base, `kept` when given (made there the
// first time, and kept for the next run of the bench with the same sizes).
int benchReplacement(const QString& folder, QString kept, qint64 records, int pairs, qint64 unnamed,
    int repeat, int groupMs)
{
    // Half the pairs name sources, half destinations.
    std::vector<std::string> sources;
    std::vector<std::string> destinations;
    for (int i = 0; i < pairs; ++i)
        (i % 2 == 0 ? sources : destinations)
            .push_back(address(i % 2 ? 10 : 192, i / 2).toStdString());

    const QString file = QDir(folder).filePath(QStringLiteral("replace.mdb"));
    const QString bareFile = QDir(folder).filePath(QStringLiteral("replace-bare.mdb"));
    const bool keep = !kept.isEmpty();
    if (!keep)
        kept = QDir(folder).filePath(QStringLiteral("replace-source.mdb"));
    if (!keep || !QFile::exists(kept)) {
        const auto generateStart = Clock::now();
        generateTraffic(kept, records, std::max<qint64>(1, records / std::max<qint64>(1, unnamed)),
            sources, destinations);
        virel::Database database = virel::Database::open(kept);
        virel::Transaction transaction(database);
        for (int i = 0; i < pairs; ++i) {
            const bool source = i % 2 == 0;
            const auto& pool = source ? sources : destinations;
            const QString pairAddress = QString::fromStdString(pool[size_t(i / 2)]);
            const QString name = source ? QStringLiteral("pc%1.office.lan").arg(10000 + i)
                                        : QStringLiteral("site%1.example.com").arg(i);
            database.execute("insert into IPandDomain (RealIP, DomainName) values (?, ?)",
                { pairAddress, name });
        }
        transaction.commit();
        std::printf("generated %s in %.1f s\n", qPrintable(kept), secondsSince(generateStart));
    }
    std::printf("replacement: %lld records, %lld of them holding addresses of the %d pairs, "
                "a group committed every %d ms\n",
        static_cast<long long>(records), static_cast<long long>(std::min(records, unnamed)), pairs,
        groupMs);

    double wall = 1e300;
    double bare = 1e300;
    double peak = 0;
    int replaced = 0;
    qint64 stall = 0;
    qint64 rewritten = 0;
    for (int round = 0; round < repeat; ++round) {
        copyOver(kept, file);
        {
            // As the window runs it: a job of its own on a connection of its own.
            virel::AddressReplacement replacement(virel::StoreLocation::file(file));
            replacement.setGroupBound(
                virel::GroupBound::ofTime(std::chrono::milliseconds(groupMs)));
            QEventLoop loop;
            QObject::connect(&replacement, &virel::AddressReplacement::finished, &loop, [&](int r) {
                replaced = r;
                loop.quit();
            });
            QObject::connect(&replacement, &virel::AddressReplacement::failed, &loop,
                [&](const virel::NamingFailure& failure, int) {
                    std::fprintf(stderr, "replacement failed: %s\n",
                        qPrintable(virel::namingFailureText(failure)));
                    std::exit(1);
                });
            virel::bench::EventLoopStall stalls;
            bench::resetPeakMemory();
            stalls.start();
            const auto start = Clock::now();
            const double writtenBefore = writtenMiB();
            replacement.start();
            loop.exec();
            const double took = secondsSince(start);
            stall = std::max(stall, stalls.stop());
            peak = std::max(peak, bench::peakMemoryMiB());
            std::printf("  round %d: replacement %.3f s (%.0f MiB written)", round + 1, took,
                writtenMiB() - writtenBefore);
            wall = std::min(wall, took);
        }
        QFile::remove(file);
        copyOver(kept, bareFile);
        const auto bareStart = Clock::now();
        const double writtenBefore = writtenMiB();
        rewritten = bareReplacement(bareFile);
        const double took = secondsSince(bareStart);
        std::printf(", bare loop %.3f s (%.0f MiB written)\n", took, writtenMiB() - writtenBefore);
        std::fflush(stdout);
        bare = std::min(bare, took);
        QFile::remove(bareFile);
    }

    std::printf("  pairs that rewrote records: %d; field values rewritten: %lld\n", replaced,
        static_cast<long long>(rewritten));
    std::printf("  replacement      %8.3f s (best of %d; target at most 30 s)\n", wall, repeat);
    std::printf("  bare loop        %8.3f s\n", bare);
    std::printf("  ratio replacement/bare %.2f (target at most 1.2)\n", wall / bare);
    std::printf("  peak memory %.0f MiB\n", peak);
    std::printf("  longest event-loop stall %lld ms (target under 100 ms)\n",
        static_cast<long long>(stall));
    if (!keep)
        QFile::remove(kept);
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    int addresses = 2000;
    int delayMs = 50;
    int sample = 100;
    long long records = 5000000;
    int pairs = 10000;
    long long unnamed = 20000;
    int repeat = 3;
    int groupMs = int(virel::kDefaultGroupTime.count());
    QString folder;
    QString kept;
    std::string only;
    virel::bench::BenchOptions(
        "bench_naming [--addresses N] [--delay-ms D] [--sample S] [--records R] [--pairs P] "
        "[--unnamed U] [--repeat N] [--group-ms G] [--db FILE] [--dir FOLDER] "
        "[--only discovery|replacement]")
        .add("--addresses", addresses, 2)
        .add("--delay-ms", delayMs, 0)
        .add("--sample", sample, 1)
        .add("--records", records, 64)
        .add("--pairs", pairs, 1)
        .add("--unnamed", unnamed, 1)
        .add("--repeat", repeat, 1)
        .add("--group-ms", groupMs, 1)
        .add("--db", kept)
        .add("--dir", folder)
        .add("--only", only)
        .parse(argc, argv);
    QTemporaryDir temporary;
    if (folder.isEmpty())
        folder = temporary.path();
    try {
        if (only.empty() || only == "discovery")
            benchDiscovery(folder, addresses, delayMs, sample);
        if (only.empty() || only == "replacement")
            benchReplacement(folder, kept, records, pairs, unnamed, repeat, groupMs);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_naming: %s\n", error.what());
        return 1;
    }
    return 0;
}
