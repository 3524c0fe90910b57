// How fast name discovery and the replacement of addresses by names run on a large
// traffic table, each against a bare reference measured in the same run.
//
// Discovery: N distinct addresses (half destinations, half sources) answered by a
// resolver that takes a fixed delay per lookup, against a one-by-one loop of the same
// lookups over a sample, scaled to N. Replacement: P pairs over a table of R records of
// which U still hold a source and a destination address that a pair names (the rest
// were named at import), through the same code as the window's button, against a bare
// loop of the same two updates per pair in one transaction on a copy of the same file.
// Both run as the address-name window runs them, off the event loop's thread, and print
// the longest time the event loop was kept from turning meanwhile.
//
//   bench_naming [--addresses N] [--delay-ms D] [--sample S] [--records R] [--pairs P]
//                [--unnamed U] [--dir FOLDER] [--only discovery|replacement]
#include "BenchOptions.h"
#include "BenchTiming.h"
#include "EventLoopStall.h"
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
#include <string>
#include <thread>
#include <vector>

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
    virel::NameDiscovery discovery(file, resolver);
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

int benchReplacement(const QString& folder, qint64 records, int pairs, qint64 unnamed)
{
    // Half the pairs name sources, half destinations.
    std::vector<std::string> sources;
    std::vector<std::string> destinations;
    for (int i = 0; i < pairs; ++i)
        (i % 2 == 0 ? sources : destinations)
            .push_back(address(i % 2 ? 10 : 192, i / 2).toStdString());

    const QString file = QDir(folder).filePath(QStringLiteral("replace.mdb"));
    const QString bareFile = QDir(folder).filePath(QStringLiteral("replace-bare.mdb"));
    const auto generateStart = Clock::now();
    generateTraffic(file, records, std::max<qint64>(1, records / std::max<qint64>(1, unnamed)),
        sources, destinations);
    {
        virel::Database database = virel::Database::open(file);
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
    }
    QFile::remove(bareFile);
    QFile::copy(file, bareFile);
    std::printf("replacement: %lld records, %lld of them holding addresses of the %d pairs, "
                "generated in %.1f s\n",
        static_cast<long long>(records), static_cast<long long>(std::min(records, unnamed)), pairs,
        secondsSince(generateStart));

    double wall = 0;
    int replaced = 0;
    qint64 stall = 0;
    {
        // As the window runs it: a job of its own on a connection of its own.
        virel::AddressReplacement replacement(file);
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
        stalls.start();
        const auto start = Clock::now();
        replacement.start();
        loop.exec();
        wall = secondsSince(start);
        stall = stalls.stop();
    }

    // The bare reference: the same updates in one transaction, without the exact-case
    // check, the grouping or the yields.
    qint64 rewritten = 0;
    const auto bareStart = Clock::now();
    {
        virel::Database database = virel::Database::open(bareFile);
        const virel::ResultSet list = virel::ResultSet::query(
            database, "select RealIP, DomainName from IPandDomain order by DomainName, id");
        virel::Transaction transaction(database);
        virel::Statement destination
            = database.prepare("update Statistic set conndestip = ?1 where conndestip = ?2");
        virel::Statement source
            = database.prepare("update Statistic set connsrcip = ?1 where connsrcip = ?2");
        for (const QVariantList& row : list.rows()) {
            for (virel::Statement* update : { &destination, &source }) {
                update->bind(1, row[1].toString());
                update->bind(2, row[0].toString());
                update->run();
                rewritten += sqlite3_changes(database.handle());
            }
        }
        transaction.commit();
    }
    const double bare = secondsSince(bareStart);

    std::printf("  pairs that rewrote records: %d; field values rewritten: %lld\n", replaced,
        static_cast<long long>(rewritten));
    std::printf("  replacement      %8.3f s (target at most 30 s)\n", wall);
    std::printf("  bare loop        %8.3f s\n", bare);
    std::printf("  ratio replacement/bare %.2f\n", wall / bare);
    std::printf("  longest event-loop stall %lld ms (target under 100 ms)\n",
        static_cast<long long>(stall));
    QFile::remove(file);
    QFile::remove(bareFile);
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
    QString folder;
    std::string only;
    virel::bench::BenchOptions(
        "bench_naming [--addresses N] [--delay-ms D] [--sample S] [--records R] [--pairs P] "
        "[--unnamed U] [--dir FOLDER] [--only discovery|replacement]")
        .add("--addresses", addresses, 2)
        .add("--delay-ms", delayMs, 0)
        .add("--sample", sample, 1)
        .add("--records", records, 64)
        .add("--pairs", pairs, 1)
        .add("--unnamed", unnamed, 1)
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
            benchReplacement(folder, records, pairs, unnamed);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_naming: %s\n", error.what());
        return 1;
    }
    return 0;
}
