// How fast "Read LOG" takes a large log in, against the floor set by SQLite itself.
//
// The benchmark writes a generated log of N lines, imports it through the same code
// as the window's import into a fresh database with its indexes, then inserts the same
// rows with a bare prepared-statement loop in one transaction into a second fresh
// database of the same schema without the day summaries. It prints lines per second for both, their
// ratio and the import's peak memory. The import runs three ways in the same run: keeping the day
// summaries in its own code (as the application does), keeping them through the
// triggers, and on a database without summaries, the reference for their cost.
//
// With --addresses N every connection line goes to one of N distinct destinations drawn
// at random, so the destination index is walked all over as in a base with many
// addresses. The bare loop works with the page cache the import grew to, and runs
// a second time with each 1024 rows sorted by destination before they are inserted;
// the import keeping the summaries by the triggers is left out.
//
//   bench_import [--lines N] [--addresses N] [--repeat R] [--dir FOLDER]
#include "BenchOptions.h"
#include "BenchTiming.h"
#include "GeneratedLogFile.h"
#include "loggen/LogGenerator.h"
#include "logimport/ImportRun.h"
#include "logimport/LogLineParser.h"
#include "store/Database.h"
#include "store/DaySummaries.h"
#include "store/Schema.h"
#include "store/WorkCache.h"

#include "ProcessMemory.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using virel::bench::cpuSeconds;
using virel::bench::secondsSince;
using virel::bench::Timing;
using Clock = virel::bench::Clock;

// One record as the bare loop binds it.
struct Row {
    std::string texts; // the seven text values and the date, each ended by '\0'
    std::int64_t numbers[4];
};

// Puts one of `count` distinct addresses, drawn at random, as the destination of each
// connection line; with a count of 0 the lines keep the generator's few hundred.
class DestinationSpread {
public:
    explicit DestinationSpread(std::uint32_t count)
        : m_count(count)
    {
    }

    void apply(std::string& line)
    {
        static constexpr std::string_view kKey = " conndestip=";
        const std::size_t key = line.find(kKey);
        if (m_count == 0 || key == std::string::npos)
            return;
        const std::size_t start = key + kKey.size();
        const std::size_t end = std::min(line.find(' ', start), line.size());
        m_state ^= m_state << 13;
        m_state ^= m_state >> 7;
        m_state ^= m_state << 17;
        // An odd multiplier maps distinct numbers below 2^32 to distinct addresses.
        const std::uint32_t a = std::uint32_t(m_state % m_count) * 0x9E3779B1u;
        char address[16];
        const int length = std::snprintf(address, sizeof address, "%u.%u.%u.%u", a >> 24,
            (a >> 16) & 255, (a >> 8) & 255, a & 255);
        line.replace(start, end - start, address, std::size_t(length));
    }

private:
    std::uint32_t m_count;
    std::uint64_t m_state = 0x2545F4914F6CDD1Dull;
};

// The destination among a row's texts (the fifth text field, conndestip).
std::string_view destinationOf(const std::string& texts)
{
    std::size_t start = 0;
    for (int i = 0; i < 5; ++i)
        start = texts.find('\0', start) + 1;
    return std::string_view(texts).substr(start, texts.find('\0', start) - start);
}

virel::Database freshDatabase(const QString& path)
{
    QFile::remove(path);
    return virel::openWorkingDatabase(path, QString());
}

void bareInsert(
    const QString& path, const std::vector<Row>& rows, std::int64_t cacheBytes, Timing& timing)
{
    virel::Database database = freshDatabase(path);
    virel::dropDaySummaries(database);
    virel::setCacheBytes(database, cacheBytes);
    sqlite3* db = database.handle();
    const auto start = Clock::now();
    const double cpuStart = cpuSeconds();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db,
        "INSERT INTO Statistic (conn, connipproto, connrecvif, connsrcip, "
        "connsrcport, conndestif, conndestip, conndestport, origsent, termsent, "
        "rule, date) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)",
        -1, &insert, nullptr);
    const int textParams[] = { 1, 2, 3, 4, 6, 7, 11, 12 };
    const int numberParams[] = { 5, 8, 9, 10 };
    for (const Row& row : rows) {
        const char* text = row.texts.data();
        for (int parameter : textParams) {
            const std::size_t length = std::strlen(text);
            sqlite3_bind_text(insert, parameter, text, int(length), SQLITE_STATIC);
            text += length + 1;
        }
        for (int i = 0; i < 4; ++i)
            sqlite3_bind_int64(insert, numberParams[i], row.numbers[i]);
        if (sqlite3_step(insert) != SQLITE_DONE) {
            std::fprintf(stderr, "bare insert failed: %s\n", sqlite3_errmsg(db));
            std::exit(1);
        }
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    timing.keepBest(secondsSince(start), cpuSeconds() - cpuStart);
}

} // namespace

int main(int argc, char* argv[])
{
    std::size_t lines = 1'000'000;
    std::uint32_t addresses = 0;
    int repeats = 3;
    QString folder;
    std::uint64_t addressCount = 0;
    virel::bench::BenchOptions(
        "bench_import [--lines N] [--addresses N] [--repeat R] [--dir FOLDER]")
        .add("--lines", lines)
        .add("--addresses", addressCount)
        .add("--repeat", repeats, 1)
        .add("--dir", folder)
        .parse(argc, argv);
    addresses = std::uint32_t(addressCount);
    QTemporaryDir scratch(virel::bench::scratchTemplate(folder));
    const QString logPath = scratch.filePath(QStringLiteral("fw.log"));

    // The log, streamed to disk.
    DestinationSpread spread(addresses);
    const std::string firstLine = virel::bench::writeGeneratedLog(logPath, lines,
        addresses ? std::function<void(std::string&)>(
            [&spread](std::string& line) { spread.apply(line); })
                  : nullptr);
    const double logMiB = double(QFile(logPath).size()) / (1 << 20);

    // The import exactly as the window runs it, resuming after the log's first line.
    enum class Summaries { InCode, ByTriggers, None };
    double importPeak = 0;
    qint64 appended = 0;
    std::int64_t cacheBytes = 0;
    const auto timeImport = [&](Summaries summaries) {
        Timing timing;
        for (int run = 0; run < repeats; ++run) {
            virel::Database database = freshDatabase(scratch.filePath(QStringLiteral("base.mdb")));
            if (summaries == Summaries::None)
                virel::dropDaySummaries(database);
            bench::resetPeakMemory();
            const auto start = Clock::now();
            const double cpuStart = cpuSeconds();
            const auto result = virel::importLog(
                database, logPath, QByteArray::fromStdString(firstLine), [](qint64) {},
                summaries == Summaries::InCode ? virel::SummaryUpkeep::Batched
                                               : virel::SummaryUpkeep::Triggers);
            timing.keepBest(secondsSince(start), cpuSeconds() - cpuStart);
            if (summaries == Summaries::InCode) {
                importPeak = std::max(importPeak, bench::peakMemoryMiB());
                cacheBytes = std::max(cacheBytes, result.pageCacheBytes);
            }
            appended = result.recordsAppended;
        }
        return timing;
    };
    const Timing import = timeImport(Summaries::InCode);
    // One upsert per record: with many addresses that takes minutes, and tells nothing new.
    const Timing byTriggers = addresses ? Timing {} : timeImport(Summaries::ByTriggers);
    const Timing without = timeImport(Summaries::None);

    // The same rows again from the same generator, held in memory for the bare loop.
    std::vector<Row> rows;
    {
        virel::LogGenerator generator;
        DestinationSpread spread(addresses);
        virel::ParsedLine parsed;
        std::string line;
        for (std::size_t i = 0; i < lines; ++i) {
            line.clear();
            generator.appendLine(line);
            spread.apply(line);
            if (i == 0 || !virel::parseLogLine(line, parsed, virel::LogFileMonth {}))
                continue;
            Row row;
            for (std::size_t f : { 0, 1, 2, 3, 5, 6, 10 }) {
                row.texts.append(parsed.values[f]);
                row.texts.push_back('\0');
            }
            row.texts.append(parsed.dateText());
            row.texts.push_back('\0');
            row.numbers[0] = parsed.numbers[4];
            row.numbers[1] = parsed.numbers[7];
            row.numbers[2] = parsed.numbers[8];
            row.numbers[3] = parsed.numbers[9];
            rows.push_back(std::move(row));
        }
    }
    if (std::size_t(appended) != rows.size()) {
        std::fprintf(stderr, "import appended %lld records, expected %zu\n",
            static_cast<long long>(appended), rows.size());
        return 1;
    }
    Timing bare;
    for (int run = 0; run < repeats; ++run)
        bareInsert(scratch.filePath(QStringLiteral("bare.mdb")), rows, cacheBytes, bare);
    // Each batch as the import takes it, sorted by destination before it is inserted.
    for (std::size_t batch = 0; batch < rows.size(); batch += 1024)
        std::stable_sort(rows.begin() + std::ptrdiff_t(batch),
            rows.begin() + std::ptrdiff_t(std::min(rows.size(), batch + 1024)),
            [](const Row& a, const Row& b) {
                return destinationOf(a.texts) < destinationOf(b.texts);
            });
    Timing bareSorted;
    for (int run = 0; run < repeats; ++run)
        bareInsert(scratch.filePath(QStringLiteral("bare.mdb")), rows, cacheBytes, bareSorted);

    std::printf("log: %zu lines, %.0f MiB, %zu connection records, %s destinations; page "
                "cache %.0f MiB\n",
        lines, logMiB, rows.size(),
        addresses ? std::to_string(addresses).c_str() : "the generator's",
        double(cacheBytes) / (1 << 20));
    const auto rate = [lines](double seconds) { return double(lines) / seconds; };
    std::printf("best of %d runs    wall s    lines/s   cpu s    lines/cpu-s\n", repeats);
    std::printf("import          %8.3f %10.0f %8.3f %12.0f\n", import.wall, rate(import.wall),
        import.cpu, rate(import.cpu));
    std::printf("bare loop       %8.3f %10.0f %8.3f %12.0f\n", bare.wall, rate(bare.wall), bare.cpu,
        rate(bare.cpu));
    std::printf("bare loop, each 1024 rows sorted by destination %8.3f %10.0f %8.3f %12.0f\n",
        bareSorted.wall, rate(bareSorted.wall), bareSorted.cpu, rate(bareSorted.cpu));
    if (!addresses)
        std::printf("import, summaries by triggers %8.3f %10.0f %8.3f %12.0f\n", byTriggers.wall,
            rate(byTriggers.wall), byTriggers.cpu, rate(byTriggers.cpu));
    std::printf("import, no summaries %8.3f %10.0f %8.3f %12.0f\n", without.wall,
        rate(without.wall), without.cpu, rate(without.cpu));
    std::printf("ratio import/bare: %.2f wall, %.2f cpu (target at most 1.30)\n",
        import.wall / bare.wall, import.cpu / bare.cpu);
    std::printf("ratio import/import without summaries: %.2f wall, %.2f cpu (target at most "
                "1.10)\n",
        import.wall / without.wall, import.cpu / without.cpu);
    if (!addresses)
        std::printf("ratio import by triggers/import without summaries: %.2f wall, %.2f cpu\n",
            byTriggers.wall / without.wall, byTriggers.cpu / without.cpu);
    std::printf("ratio bare loop with sorted batches/bare loop: %.2f wall, %.2f cpu\n",
        bareSorted.wall / bare.wall, bareSorted.cpu / bare.cpu);
    std::printf("import peak memory: %.0f MiB (target under 100 MiB)\n", importPeak);
    return 0;
}
