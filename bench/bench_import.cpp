// How fast "Read LOG" takes a large log in, against the floor set by SQLite itself.
//
// The benchmark writes a generated log of N lines, imports it through the same code
// as the window's import into a fresh database with its indexes, then does the same
// work with a bare prepared-statement loop in one transaction into a second fresh
// database of the same schema: it inserts the same rows and keeps the same day
// summaries, summing them in memory and writing one plain upsert per day and address.
// The bare loop runs again inserting the rows only, into a base without summaries, so
// that the summaries' own cost shows. It prints lines per second for each, their ratios
// and the import's peak memory. The import runs three ways in the same run: keeping the
// day summaries in its own code (as the application does), keeping them through the
// triggers, and on a database without summaries.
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
#include <unordered_map>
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

// What a bare loop keeps of the day summaries: per table, the record count and byte
// sums of each day and address, by the day's ten characters followed by the address.
struct DaySums {
    std::int64_t records = 0;
    std::int64_t origsent = 0;
    std::int64_t termsent = 0;
};
using DayRows = std::unordered_map<std::string, DaySums>;

// The bare loop sums as many rows in memory before it writes them as the import does,
// so that both make the same upserts.
constexpr std::size_t kDayRowsHeld = 65536;
constexpr std::size_t kRowsPerBatch = 1024;

void fail(sqlite3* db, const char* what)
{
    std::fprintf(stderr, "bare %s failed: %s\n", what, sqlite3_errmsg(db));
    std::exit(1);
}

sqlite3_stmt* prepareOrFail(sqlite3* db, const std::string& sql)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        fail(db, "prepare");
    return statement;
}

// One upsert per day and address held, in key order so that each lands next to the
// one before in the table and its address index, then nothing held.
void writeDayRows(sqlite3* db, sqlite3_stmt* upsert, DayRows& held)
{
    std::vector<const DayRows::value_type*> ordered;
    ordered.reserve(held.size());
    for (const auto& row : held)
        ordered.push_back(&row);
    std::sort(ordered.begin(), ordered.end(),
        [](const auto* a, const auto* b) { return a->first < b->first; });
    for (const DayRows::value_type* row : ordered) {
        const std::string& key = row->first;
        const DaySums& sums = row->second;
        sqlite3_bind_text(upsert, 1, key.data(), 10, SQLITE_STATIC);
        sqlite3_bind_text(upsert, 2, key.data() + 10, int(key.size() - 10), SQLITE_STATIC);
        sqlite3_bind_int64(upsert, 3, sums.records);
        sqlite3_bind_int64(upsert, 4, sums.origsent);
        sqlite3_bind_int64(upsert, 5, sums.termsent);
        if (sqlite3_step(upsert) != SQLITE_DONE)
            fail(db, "upsert");
        sqlite3_reset(upsert);
    }
    held.clear();
}

std::string dayUpsertSql(const char* table)
{
    return std::string("INSERT INTO ") + table
        + " (day, address, records, origsent, termsent) VALUES (?, ?, ?, ?, ?) "
          "ON CONFLICT (day, address) DO UPDATE SET records = records + excluded.records, "
          "origsent = origsent + excluded.origsent, termsent = termsent + excluded.termsent";
}

// The triggers on the records, which the import sets aside while it keeps the
// summaries itself.
void dropRecordTriggers(sqlite3* db)
{
    std::vector<std::string> names;
    sqlite3_stmt* list = prepareOrFail(
        db, "SELECT name FROM sqlite_schema WHERE type = 'trigger' AND tbl_name = 'Statistic'");
    while (sqlite3_step(list) == SQLITE_ROW)
        names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(list, 0)));
    sqlite3_finalize(list);
    for (const std::string& name : names)
        if (sqlite3_exec(db, ("DROP TRIGGER \"" + name + "\"").c_str(), nullptr, nullptr, nullptr)
            != SQLITE_OK)
            fail(db, "drop trigger");
}

// Inserts the rows in one transaction; with `keepSummaries` it also keeps SourceDay and
// DestinationDay as the import does: summed in memory over batches of rows, and written
// with one upsert per day and address once they pass the import's bound.
void bareInsert(const QString& path, const std::vector<Row>& rows, std::int64_t cacheBytes,
    bool keepSummaries, Timing& timing)
{
    virel::Database database = freshDatabase(path);
    if (keepSummaries)
        dropRecordTriggers(database.handle());
    else
        virel::dropDaySummaries(database);
    virel::setCacheBytes(database, cacheBytes);
    sqlite3* db = database.handle();
    const auto start = Clock::now();
    const double cpuStart = cpuSeconds();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = prepareOrFail(db,
        "INSERT INTO Statistic (conn, connipproto, connrecvif, connsrcip, "
        "connsrcport, conndestif, conndestip, conndestport, origsent, termsent, "
        "rule, date) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)");
    sqlite3_stmt* sourceUpsert
        = keepSummaries ? prepareOrFail(db, dayUpsertSql("SourceDay")) : nullptr;
    sqlite3_stmt* destinationUpsert
        = keepSummaries ? prepareOrFail(db, dayUpsertSql("DestinationDay")) : nullptr;
    DayRows sources;
    DayRows destinations;
    const auto addTo
        = [](DayRows& held, std::string_view day, std::string_view address, const Row& row) {
              DaySums& sums = held[std::string(day).append(address)];
              ++sums.records;
              sums.origsent += row.numbers[2];
              sums.termsent += row.numbers[3];
          };
    const int textParams[] = { 1, 2, 3, 4, 6, 7, 11, 12 };
    const int numberParams[] = { 5, 8, 9, 10 };
    std::size_t done = 0;
    for (const Row& row : rows) {
        const char* text = row.texts.data();
        const char* texts[8];
        for (int i = 0; i < 8; ++i) {
            const std::size_t length = std::strlen(text);
            texts[i] = text;
            sqlite3_bind_text(insert, textParams[i], text, int(length), SQLITE_STATIC);
            text += length + 1;
        }
        for (int i = 0; i < 4; ++i)
            sqlite3_bind_int64(insert, numberParams[i], row.numbers[i]);
        if (sqlite3_step(insert) != SQLITE_DONE)
            fail(db, "insert");
        sqlite3_reset(insert);
        if (!keepSummaries)
            continue;
        // texts: conn, connipproto, connrecvif, connsrcip, conndestif, conndestip, rule, date
        const std::string_view day = std::string_view(texts[7], 10);
        addTo(sources, day, texts[3], row);
        addTo(destinations, day, texts[5], row);
        if (++done % kRowsPerBatch == 0 && sources.size() + destinations.size() > kDayRowsHeld) {
            writeDayRows(db, sourceUpsert, sources);
            writeDayRows(db, destinationUpsert, destinations);
        }
    }
    if (keepSummaries) {
        writeDayRows(db, sourceUpsert, sources);
        writeDayRows(db, destinationUpsert, destinations);
    }
    sqlite3_finalize(insert);
    sqlite3_finalize(sourceUpsert);
    sqlite3_finalize(destinationUpsert);
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(db, "commit");
    timing.keepBest(secondsSince(start), cpuSeconds() - cpuStart);
    if (keepSummaries) {
        // Every record counted once in each table.
        sqlite3_stmt* count = prepareOrFail(db,
            "SELECT (SELECT sum(records) FROM SourceDay), (SELECT sum(records) FROM "
            "DestinationDay)");
        sqlite3_step(count);
        const std::int64_t inSources = sqlite3_column_int64(count, 0);
        const std::int64_t inDestinations = sqlite3_column_int64(count, 1);
        sqlite3_finalize(count);
        if (inSources != std::int64_t(rows.size()) || inDestinations != inSources) {
            std::fprintf(stderr, "bare summaries hold %lld and %lld records, expected %zu\n",
                static_cast<long long>(inSources), static_cast<long long>(inDestinations),
                rows.size());
            std::exit(1);
        }
    }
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
    const QString barePath = scratch.filePath(QStringLiteral("bare.mdb"));
    Timing bareWithSummaries;
    for (int run = 0; run < repeats; ++run)
        bareInsert(barePath, rows, cacheBytes, true, bareWithSummaries);
    Timing bare;
    for (int run = 0; run < repeats; ++run)
        bareInsert(barePath, rows, cacheBytes, false, bare);
    // Each batch as the import takes it, sorted by destination before it is inserted.
    for (std::size_t batch = 0; batch < rows.size(); batch += 1024)
        std::stable_sort(rows.begin() + std::ptrdiff_t(batch),
            rows.begin() + std::ptrdiff_t(std::min(rows.size(), batch + 1024)),
            [](const Row& a, const Row& b) {
                return destinationOf(a.texts) < destinationOf(b.texts);
            });
    Timing bareSorted;
    for (int run = 0; run < repeats; ++run)
        bareInsert(barePath, rows, cacheBytes, false, bareSorted);

    std::printf("log: %zu lines, %.0f MiB, %zu connection records, %s destinations; page "
                "cache %.0f MiB\n",
        lines, logMiB, rows.size(),
        addresses ? std::to_string(addresses).c_str() : "the generator's",
        double(cacheBytes) / (1 << 20));
    const auto rate = [lines](double seconds) { return double(lines) / seconds; };
    std::printf("best of %d runs    wall s    lines/s   cpu s    lines/cpu-s\n", repeats);
    std::printf("import          %8.3f %10.0f %8.3f %12.0f\n", import.wall, rate(import.wall),
        import.cpu, rate(import.cpu));
    std::printf("bare loop keeping the day summaries %8.3f %10.0f %8.3f %12.0f\n",
        bareWithSummaries.wall, rate(bareWithSummaries.wall), bareWithSummaries.cpu,
        rate(bareWithSummaries.cpu));
    std::printf("bare loop       %8.3f %10.0f %8.3f %12.0f\n", bare.wall, rate(bare.wall), bare.cpu,
        rate(bare.cpu));
    std::printf("bare loop, each 1024 rows sorted by destination %8.3f %10.0f %8.3f %12.0f\n",
        bareSorted.wall, rate(bareSorted.wall), bareSorted.cpu, rate(bareSorted.cpu));
    if (!addresses)
        std::printf("import, summaries by triggers %8.3f %10.0f %8.3f %12.0f\n", byTriggers.wall,
            rate(byTriggers.wall), byTriggers.cpu, rate(byTriggers.cpu));
    std::printf("import, no summaries %8.3f %10.0f %8.3f %12.0f\n", without.wall,
        rate(without.wall), without.cpu, rate(without.cpu));
    std::printf("ratio import/bare loop keeping the day summaries: %.2f wall, %.2f cpu (target "
                "at most 1.20)\n",
        import.wall / bareWithSummaries.wall, import.cpu / bareWithSummaries.cpu);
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
