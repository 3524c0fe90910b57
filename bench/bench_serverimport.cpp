// How fast "Read LOG" takes a large log into a server store, and why its records go in
// by COPY.
//
// The benchmark writes a generated log of N lines and, best of R runs, each into a fresh
// schema of the test server (VIREL_TEST_POSTGRES, on this machine):
//   - imports it as the window does (the server's import: COPY, one per batch), and
//     keeps the process's peak memory over those imports;
//   - the bare reference: the same records sent by bare libpq in one transaction, one
//     COPY per 200,000 lines, each stretch parsed and its month partitions made
//     beforehand, untimed (no resume point, no checks of the texts);
//   - stores the same parsed batches by our COPY alone (ServerRecordWriter);
//   - stores them as INSERTs of 64 rows each (RecordWriter, the file's way), the month
//     partitions made beforehand;
// and imports it into a fresh base.mdb for comparison. It prints lines per second and
// the ratios against the bare COPY loop measured in the same run. The two rows before
// last hold every parsed record in memory: `--others 0` leaves out the last three rows,
// for a log of tens of millions of lines.
//
//   bench_serverimport [--lines N] [--repeat R] [--others 0|1] [--dir FOLDER]
#include "BenchOptions.h"
#include "BenchTiming.h"
#include "GeneratedLogFile.h"
#include "ProcessMemory.h"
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
#include "store/server/CopyText.h"
#include "store/server/PgConnection.h"
#include "store/server/ServerSchema.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using virel::bench::cpuSeconds;
using virel::bench::secondsSince;
using virel::bench::Timing;
using Clock = virel::bench::Clock;
using Batches = std::vector<std::unique_ptr<virel::RecordBatch>>;

// The generated log's records as the reading thread hands them on, a stretch of lines
// at a time (the same lines as writeGeneratedLog writes).
class LogRecords {
public:
    explicit LogRecords(std::size_t lines)
        : m_lines(lines)
    {
    }

    // The records of the next `lines` lines, or none at the end of the log.
    Batches next(std::size_t lines)
    {
        Batches batches;
        for (const std::size_t end = std::min(m_lines, m_read + lines); m_read < end; ++m_read) {
            m_line.clear();
            m_generator.appendLine(m_line);
            // The first line is the resume line: the import starts after it.
            if (m_read == 0 || !virel::parseLogLine(m_line, m_parsed, virel::LogFileMonth {}))
                continue;
            if (batches.empty() || batches.back()->rows() == virel::RecordBatch::kMaxRows)
                batches.push_back(std::make_unique<virel::RecordBatch>());
            batches.back()->add(m_parsed, m_names);
        }
        return batches;
    }

private:
    std::size_t m_lines;
    std::size_t m_read = 0;
    virel::LogGenerator m_generator;
    const virel::NameSubstitution m_names;
    virel::ParsedLine m_parsed;
    std::string m_line;
};

QString monthOf(const virel::RecordBatch& batch, int row)
{
    const std::string_view date
        = batch.text(row, virel::RecordBatch::positionOf(virel::Field::Date));
    return QString::fromUtf8(date.data(), 7);
}

virel::Database serverStore(const virel::test::ScratchServer& scratch)
{
    return virel::openStore(virel::StoreLocation::server(scratch.address()), {});
}

void bareCommand(pg_conn* conn, const char* sql, ExecStatusType expected)
{
    pg_result* result = PQexec(conn, sql);
    const bool done = PQresultStatus(result) == expected;
    PQclear(result);
    if (!done) {
        std::fprintf(stderr, "%s: %s\n", sql, PQerrorMessage(conn));
        std::exit(1);
    }
}

// Lines of the log parsed before each stretch of the bare loop.
constexpr std::size_t kBareStretch = 200'000;

// The log's records into Statistic by bare libpq in one transaction, a stretch of lines
// at a time: the stretch parsed and its months' partitions made beforehand, untimed, then
// its records sent as one COPY, timed up to the server's answer, the rows of each batch
// written out and sent as one chunk. Holds no more than a stretch, whatever the log's
// size. Counts the records and notes their months.
Timing bareCopy(
    virel::PgConnection& server, std::size_t lines, qint64& records, QSet<QString>& months)
{
    pg_conn* conn = server.handle();
    std::string sql = "COPY Statistic (";
    for (std::size_t i = 0; i < virel::kFieldNames.size(); ++i)
        sql += (i ? ", " : "") + std::string(virel::kFieldNames[i]);
    sql += ") FROM STDIN";
    Timing sum { 0, 0 };
    const auto timedPart = [&sum](const auto& part) {
        const auto start = Clock::now();
        const double cpuStart = cpuSeconds();
        part();
        sum.wall += secondsSince(start);
        sum.cpu += cpuSeconds() - cpuStart;
    };
    timedPart([&] { bareCommand(conn, "BEGIN", PGRES_COMMAND_OK); });
    LogRecords log(lines);
    records = 0;
    QByteArray chunk;
    for (Batches batches = log.next(kBareStretch); !batches.empty();
         batches = log.next(kBareStretch)) {
        for (const auto& batch : batches) {
            records += batch->rows();
            for (int row = 0; row < batch->rows(); ++row) {
                const QString month = monthOf(*batch, row);
                if (!months.contains(month))
                    virel::ensureMonthPartition(server, month);
                months.insert(month);
            }
        }
        timedPart([&] {
            bareCommand(conn, sql.c_str(), PGRES_COPY_IN);
            for (const auto& batch : batches) {
                chunk.clear();
                for (int row = 0; row < batch->rows(); ++row) {
                    for (std::size_t i = 0; i < virel::kFieldNames.size(); ++i) {
                        if (i > 0)
                            chunk += '\t';
                        const virel::Field field = virel::Field(i);
                        const int position = virel::RecordBatch::positionOf(field);
                        if (virel::isNumberField(field))
                            chunk += QByteArray::number(qlonglong(batch->number(row, position)));
                        else
                            virel::appendCopyText(chunk, batch->text(row, position));
                    }
                    chunk += '\n';
                }
                if (PQputCopyData(conn, chunk.constData(), int(chunk.size())) != 1) {
                    std::fprintf(stderr, "COPY: %s\n", PQerrorMessage(conn));
                    std::exit(1);
                }
            }
            PQputCopyEnd(conn, nullptr);
            bool copied = true;
            while (pg_result* result = PQgetResult(conn)) {
                copied = copied && PQresultStatus(result) == PGRES_COMMAND_OK;
                PQclear(result);
            }
            if (!copied) {
                std::fprintf(stderr, "COPY: %s\n", PQerrorMessage(conn));
                std::exit(1);
            }
        });
    }
    timedPart([&] { bareCommand(conn, "COMMIT", PGRES_COMMAND_OK); });
    return sum;
}

} // namespace

int main(int argc, char* argv[])
{
    std::size_t lines = 1'000'000;
    int repeats = 3;
    int others = 1;
    QString folder;
    virel::bench::BenchOptions(
        "bench_serverimport [--lines N] [--repeat R] [--others 0|1] [--dir FOLDER]")
        .add("--lines", lines)
        .add("--repeat", repeats, 1)
        .add("--others", others)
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
    // The import first, before the parsed records below are held, so that its peak is
    // its own.
    qint64 imported = 0;
    ::bench::resetPeakMemory();
    const double memoryBefore = ::bench::statusMiB("VmRSS:");
    const Timing import = timed([&](virel::Database& store) {
        imported = virel::importLog(store, logPath, firstLine).recordsAppended;
    });
    const double importPeak = ::bench::peakMemoryMiB();

    qint64 records = 0;
    QSet<QString> months;
    Timing bare;
    for (int repeat = 0; repeat < repeats; ++repeat) {
        virel::test::ScratchServer scratch;
        virel::Database store = serverStore(scratch);
        const Timing run = bareCopy(store.serverConnection(), lines, records, months);
        bare.keepBest(run.wall, run.cpu);
    }

    // The other ways of storing, each from the parsed records held all at once.
    Timing copy;
    Timing inserts;
    Timing file;
    if (others) {
        const Batches batches = LogRecords(lines).next(lines);
        copy = timed([&](virel::Database& store) {
            virel::Transaction transaction(store);
            virel::ServerRecordWriter writer(store.serverConnection());
            for (const auto& batch : batches)
                writer.store(*batch);
            writer.finish();
            transaction.commit();
        });
        inserts = timed([&](virel::Database& store) {
            for (const QString& month : months)
                virel::ensureMonthPartition(store.serverConnection(), month);
            virel::Transaction transaction(store);
            virel::RecordWriter writer(store);
            for (const auto& batch : batches)
                writer.store(*batch);
            transaction.commit();
        });
        for (int repeat = 0; repeat < repeats; ++repeat) {
            const QString path = scratchDir.filePath(QStringLiteral("base.mdb"));
            QFile::remove(path);
            virel::Database database = virel::openWorkingDatabase(path, {});
            const auto start = Clock::now();
            const double cpuStart = cpuSeconds();
            virel::importLog(database, logPath, firstLine);
            file.keepBest(secondsSince(start), cpuSeconds() - cpuStart);
        }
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
        "best of %d runs                 wall s    lines/s   cpu s   x bare COPY\n", repeats);
    const auto print = [&](const char* name, const Timing& timing) {
        std::printf("%-30s %8.3f %10.0f %7.3f %8.2f\n", name, timing.wall, rate(timing.wall),
            timing.cpu, timing.wall / bare.wall);
    };
    print("import into the server", import);
    print("bare libpq COPY loop", bare);
    if (others) {
        print("our COPY alone", copy);
        print("INSERTs of 64 rows", inserts);
        print("import into base.mdb", file);
    }
    std::printf("peak memory of the import into the server: %.0f MiB (%.0f MiB before it)\n",
        importPeak, memoryBefore);
    return 0;
}
