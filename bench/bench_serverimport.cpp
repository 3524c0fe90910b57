// How fast "Read LOG" takes a large log into a server store, and why its records go in
// by COPY.
//
// The benchmark writes a generated log of N lines and, best of R runs, each into a fresh
// schema of the test server (VIREL_TEST_POSTGRES, on this machine):
//   - imports it as the window does (the server's import: COPY, one per batch);
//   - stores the same parsed batches by COPY alone (ServerRecordWriter);
//   - stores them as INSERTs of 64 rows each (RecordWriter, the file's way), the month
//     partitions made beforehand;
// and imports it into a fresh base.mdb for comparison. It prints lines per second and
// the ratios against COPY alone, the bare reference measured in the same run.
//
//   bench_serverimport [--lines N] [--repeat R] [--dir FOLDER]
#include "BenchOptions.h"
#include "BenchTiming.h"
#include "GeneratedLogFile.h"
#include "ScratchServer.h"
#include "loggen/LogGenerator.h"
#include "logimport/ImportRun.h"
#include "logimport/LogLineParser.h"
#include "logimport/NameSubstitution.h"
#include "logimport/RecordBatch.h"
#include "logimport/RecordWriter.h"
#include "logimport/ServerRecordWriter.h"
#include "store/Database.h"
#include "store/Schema.h"
#include "store/Transaction.h"
#include "store/server/ServerSchema.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

using virel::bench::cpuSeconds;
using virel::bench::secondsSince;
using virel::bench::Timing;
using Clock = virel::bench::Clock;
using Batches = std::vector<std::unique_ptr<virel::RecordBatch>>;

// The log's records as the reading thread hands them on, all held at once.
Batches parsedBatches(std::size_t lines)
{
    Batches batches;
    virel::LogGenerator generator;
    const virel::NameSubstitution names;
    virel::ParsedLine parsed;
    std::string line;
    for (std::size_t i = 0; i < lines; ++i) {
        line.clear();
        generator.appendLine(line);
        // The first line is the resume line: the import starts after it.
        if (i == 0 || !virel::parseLogLine(line, parsed, virel::LogFileMonth {}))
            continue;
        if (batches.empty() || batches.back()->rows() == virel::RecordBatch::kMaxRows)
            batches.push_back(std::make_unique<virel::RecordBatch>());
        batches.back()->add(parsed, names);
    }
    return batches;
}

virel::Database serverStore(const virel::test::ScratchServer& scratch)
{
    return virel::openStore(virel::StoreLocation::server(scratch.address()), {});
}

} // namespace

int main(int argc, char* argv[])
{
    std::size_t lines = 1'000'000;
    int repeats = 3;
    QString folder;
    virel::bench::BenchOptions("bench_serverimport [--lines N] [--repeat R] [--dir FOLDER]")
        .add("--lines", lines)
        .add("--repeat", repeats, 1)
        .add("--dir", folder)
        .parse(argc, argv);
    if (!virel::test::ScratchServer().isOpen()) {
        std::fprintf(stderr,
            "no test server: set VIREL_TEST_POSTGRES "
            "(eval \"$(scripts/test-postgres.sh start)\")\n");
        return 1;
    }
    QTemporaryDir scratchDir(virel::bench::scratchTemplate(folder));
    const QString logPath = scratchDir.filePath(QStringLiteral("fw.log"));
    const QByteArray firstLine
        = QByteArray::fromStdString(virel::bench::writeGeneratedLog(logPath, lines));
    const Batches batches = parsedBatches(lines);
    qint64 records = 0;
    QSet<QString> months;
    for (const auto& batch : batches) {
        records += batch->rows();
        for (int row = 0; row < batch->rows(); ++row) {
            const std::string_view date
                = batch->text(row, virel::RecordBatch::positionOf(virel::Field::Date));
            months.insert(QString::fromUtf8(date.data(), 7));
        }
    }

    const auto timed = [repeats](const auto& run) {
        Timing timing;
        for (int repeat = 0; repeat < repeats; ++repeat) {
            virel::test::ScratchServer scratch;
            virel::Database store = serverStore(scratch);
            const auto start = Clock::now();
            const double cpuStart = cpuSeconds();
            run(store);
            timing.keepBest(secondsSince(start), cpuSeconds() - cpuStart);
        }
        return timing;
    };
    qint64 imported = 0;
    const Timing import = timed([&](virel::Database& store) {
        imported = virel::importLog(store, logPath, firstLine).recordsAppended;
    });
    const Timing copy = timed([&](virel::Database& store) {
        virel::Transaction transaction(store);
        virel::ServerRecordWriter writer(store.serverConnection());
        for (const auto& batch : batches)
            writer.store(*batch);
        transaction.commit();
    });
    const Timing inserts = timed([&](virel::Database& store) {
        for (const QString& month : months)
            virel::ensureMonthPartition(store.serverConnection(), month);
        virel::Transaction transaction(store);
        virel::RecordWriter writer(store);
        for (const auto& batch : batches)
            writer.store(*batch);
        transaction.commit();
    });
    Timing file;
    for (int repeat = 0; repeat < repeats; ++repeat) {
        const QString path = scratchDir.filePath(QStringLiteral("base.mdb"));
        QFile::remove(path);
        virel::Database database = virel::openWorkingDatabase(path, {});
        const auto start = Clock::now();
        const double cpuStart = cpuSeconds();
        virel::importLog(database, logPath, firstLine);
        file.keepBest(secondsSince(start), cpuSeconds() - cpuStart);
    }
    if (imported != records) {
        std::fprintf(stderr, "the import appended %lld records, expected %lld\n",
            static_cast<long long>(imported), static_cast<long long>(records));
        return 1;
    }

    std::printf("log: %zu lines, %lld connection records, %lld months\n", lines,
        static_cast<long long>(records), static_cast<long long>(months.size()));
    const auto rate = [lines](double seconds) { return double(lines) / seconds; };
    std::printf(
        "best of %d runs                 wall s    lines/s   cpu s   x COPY alone\n", repeats);
    const auto print = [&](const char* name, const Timing& timing) {
        std::printf("%-30s %8.3f %10.0f %7.3f %8.2f\n", name, timing.wall, rate(timing.wall),
            timing.cpu, timing.wall / copy.wall);
    };
    print("import into the server", import);
    print("COPY alone", copy);
    print("INSERTs of 64 rows", inserts);
    print("import into base.mdb", file);
    return 0;
}
