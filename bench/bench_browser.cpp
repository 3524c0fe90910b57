// How fast the traffic grid's refresh ("Применить") opens a large database, against
// the floor set by SQLite itself in the same run.
//
// The benchmark builds (or reuses) a base.mdb of generated records over 30 days with
// the schema's indexes, then refreshes through the same TrafficBrowser the main window
// holds, for one day and for the whole month: the time until the totals are known and
// until the first screen of rows can be drawn, and the time to jump to the last row
// (and, for the record, to the middle), and the month with the address boxes empty as
// the window starts them. A jump whose keys the grid reads off the window's thread is
// timed until its rows show, while a timer on the window's event loop records the
// loop's worst stall meanwhile (target under 100 ms). Beside each it times the bare SQL
// of the same query with the sqlite3 C API: the totals query, the first page, and the
// page at the end read with LIMIT/OFFSET. It prints the ratios and the peak memory of
// the month's grid (VmHWM).
//
//   bench_browser [--db PATH] [--records N] [--addresses N] [--repeat R]
//
// With --db an existing file is reused as it is; a missing one is built there.
#include "browser/ResultModel.h"
#include "browser/TrafficBrowser.h"
#include "browser/TrafficQuery.h"
#include "core/Platform.h"
#include "core/TrafficFilter.h"
#include "store/AccessLike.h"
#include "store/Database.h"
#include "store/Schema.h"
#include "store/Transaction.h"

#include "BenchOptions.h"
#include "BenchTiming.h"
#include "EventLoopStall.h"
#include "ProcessMemory.h"
#include "SyntheticTraffic.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using virel::bench::check;
using virel::bench::secondsSince;
using Clock = virel::bench::Clock;

// The records of June 2006 in time order, as imports append them, over `addresses`
// addresses; one transaction.
void buildDatabase(const QString& path, std::int64_t records, int addresses)
{
    QFile::remove(path);
    virel::Database database
        = virel::Database::open(path, virel::Database::OpenMode::CreateIfMissing);
    virel::createSchema(database);
    database.runScript("PRAGMA synchronous = OFF; PRAGMA cache_size = -1048576");

    virel::bench::BenchRandom random;
    std::vector<std::string> pool;
    for (int i = 0; i < addresses; ++i) {
        char text[32];
        if (i < 2000)
            std::snprintf(text, sizeof text, "192.168.%d.%d", i / 250, i % 250 + 1);
        else
            std::snprintf(text, sizeof text, "%u.%u.%u.%u", random.below(223) + 1,
                random.below(256), random.below(256), random.below(254) + 1);
        pool.emplace_back(text);
    }
    const char* rules[] = { "Allow_all", "Allow_mail", "Allow_dns", "Drop", "NAT_out" };

    const std::int64_t seconds = 30LL * 86400;
    virel::Transaction transaction(database);
    virel::bench::appendTraffic(database, records, [&](std::int64_t i, auto& record) {
        const std::int64_t at = i * seconds / records;
        char date[32];
        std::snprintf(date, sizeof date, "2006-06-%02d %02d:%02d:%02d", int(at / 86400) + 1,
            int(at / 3600 % 24), int(at / 60 % 60), int(at % 60));
        record.date = date;
        const bool opening = random.below(2) == 0;
        record.conn = opening ? "open" : "close";
        record.protocol = random.below(10) ? "tcp" : "udp";
        record.source = pool[random.below(2000)];
        record.sourcePort = 1024 + random.below(64000);
        record.destination = pool[random.below(std::uint32_t(addresses))];
        record.destinationPort = random.below(4) ? 80 : 443;
        record.sent = opening ? 0 : random.below(100000);
        record.received = opening ? 0 : random.below(1000000);
        record.rule = rules[random.below(5)];
    });
    transaction.commit();
}

class NoPlatform : public virel::Platform {
public:
    void showMessage(const QString&) override { }
    QString openFileName(const QString&, const virel::FileFilter&) override { return {}; }
    QString saveFileName(const QString&, const virel::FileFilter&) override { return {}; }
    void setClipboardText(const QString& text) override { clipboard = text; }
    bool hasPrinter() override { return false; }
    QString printSheets(const QList<QImage>&) override { return {}; }
    QString clipboard;
};

// The bare SQL: one statement run to its end with the sqlite3 C API, every column of
// every row read as the grid would read it.
std::int64_t bareRun(sqlite3* db, const std::string& sql, const QVariantList& values,
    std::int64_t limit = -1, std::int64_t offset = -1)
{
    sqlite3_stmt* statement = nullptr;
    check(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), db, "prepare");
    std::vector<QByteArray> texts;
    int parameter = 1;
    for (const QVariant& value : values) {
        if (value.typeId() == QMetaType::LongLong) {
            sqlite3_bind_int64(statement, parameter++, value.toLongLong());
            continue;
        }
        texts.push_back(value.toString().toUtf8());
        sqlite3_bind_text(statement, parameter++, texts.back().constData(),
            int(texts.back().size()), SQLITE_TRANSIENT);
    }
    if (limit >= 0) {
        sqlite3_bind_int64(statement, parameter++, limit);
        sqlite3_bind_int64(statement, parameter++, offset);
    }
    std::int64_t sink = 0;
    const int columns = sqlite3_column_count(statement);
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
        for (int c = 0; c < columns; ++c)
            sink += sqlite3_column_type(statement, c) == SQLITE_TEXT
                ? sqlite3_column_bytes(statement, c)
                : sqlite3_column_int64(statement, c);
    check(rc, db, "step");
    sqlite3_finalize(statement);
    return sink;
}

// What a view does to draw rows first to first + 39: every cell's text.
std::int64_t paintRows(virel::ResultModel& model, int first)
{
    std::int64_t sink = 0;
    const int end = std::min(model.rowCount(), first + 40);
    for (int row = std::max(0, first); row < end; ++row)
        for (int column = 0; column < model.columnCount(); ++column)
            sink += model.data(model.index(row, column)).toString().size();
    return sink;
}

// A screen of rows from `first` on, as a view draws it: once at once and, when the grid
// reads their keys off the window's thread, again when they land. Returns the event
// loop's worst stall meanwhile in ms.
qint64 drawRows(virel::ResultModel& model, int first)
{
    virel::bench::EventLoopStall stall;
    stall.start();
    paintRows(model, first);
    if (model.isPreparingRows()) {
        QEventLoop loop;
        QObject::connect(&model, &virel::ResultModel::rowsPrepared, &loop, &QEventLoop::quit);
        QObject::connect(&model, &virel::ResultModel::readFailed, &loop, &QEventLoop::quit);
        loop.exec();
        paintRows(model, first);
    }
    return stall.stop();
}

struct Scenario {
    const char* name;
    const char* fromDate;
    const char* toDate;
    QStringList sortList;
    // The address boxes as the window starts them, empty, instead of at the placeholder;
    // the bare SQL stays that of the period alone, which selects the same records.
    bool emptyAddressBoxes = false;
};

struct Best {
    double value = 1e300;
    void keep(double v) { value = std::min(value, v); }
};

} // namespace

int main(int argc, char* argv[])
{
    // The event loop that brings the grid's keys read off its thread.
    QCoreApplication app(argc, argv);
    QString dbPath;
    long long records = 5'000'000;
    int addresses = 20'000;
    int repeats = 3;
    virel::bench::BenchOptions(
        "bench_browser [--db PATH] [--records N] [--addresses N] [--repeat R]")
        .add("--db", dbPath)
        .add("--records", records)
        .add("--addresses", addresses, 2000)
        .add("--repeat", repeats, 1)
        .parse(argc, argv);
    QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/virel-bench-XXXXXX"));
    if (dbPath.isEmpty())
        dbPath = scratch.filePath(QStringLiteral("base.mdb"));

    if (!QFileInfo::exists(dbPath)) {
        std::printf("building %s: %lld records, %d addresses ...\n", qPrintable(dbPath),
            static_cast<long long>(records), addresses);
        std::fflush(stdout);
        const auto start = Clock::now();
        // In a child process, so the builder's memory is not counted below.
        const pid_t child = fork();
        if (child == 0) {
            try {
                buildDatabase(dbPath, records, addresses);
            } catch (const std::exception& error) {
                std::fprintf(stderr, "build failed: %s\n", error.what());
                _exit(1);
            }
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return 1;
        std::printf("built in %.1f s\n", secondsSince(start));
    }

    NoPlatform platform;
    virel::Database database = virel::openWorkingDatabase(dbPath, QString());
    virel::TrafficBrowser browser(platform);

    const Scenario scenarios[] = {
        { "one day", "15.06.2006", "15.06.2006", {} },
        { "month", "01.06.2006", "30.06.2006", {} },
        { "month by source", "01.06.2006", "30.06.2006", { QStringLiteral("connsrcip") } },
        { "month at start", "01.06.2006", "30.06.2006", {}, true },
    };
    const auto filterOf = [](const Scenario& scenario) {
        virel::TrafficFilter filter = virel::TrafficFilter();
        filter.fromDate = QString::fromLatin1(scenario.fromDate);
        filter.toDate = QString::fromLatin1(scenario.toDate);
        filter.ipSrc = filter.ipDes = virel::TrafficFilter::anyValue();
        filter.sortList = scenario.sortList;
        return filter;
    };
    const auto windowFilterOf = [&](const Scenario& scenario) {
        virel::TrafficFilter filter = filterOf(scenario);
        if (scenario.emptyAddressBoxes)
            filter.ipSrc = filter.ipDes = QString();
        return filter;
    };

    // Memory first, before the bare connection has a page cache of its own: the month's
    // grid shown, jumped to its end and to its middle (which reads all its keys).
    double baseMiB = 0;
    double peakMiB = 0;
    {
        const virel::TrafficFilter month = filterOf(scenarios[1]);
        browser.refresh(database, month);
        browser.clear();
        baseMiB = bench::statusMiB("VmRSS:");
        bench::resetPeakMemory();
        browser.refresh(database, month);
        drawRows(browser.model(), 0);
        drawRows(browser.model(), browser.model().rowCount() - 40);
        drawRows(browser.model(), browser.model().rowCount() / 2);
        peakMiB = bench::peakMemoryMiB();
        browser.clear();
    }

    sqlite3* bare = nullptr;
    check(sqlite3_open_v2(dbPath.toUtf8().constData(), &bare,
              SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr),
        bare, "open");
    // The same page cache, pattern function and lower() as the application's connection.
    sqlite3_exec(bare, "PRAGMA cache_size = -32768", nullptr, nullptr, nullptr);
    virel::registerAccessLike(bare);
    virel::registerCaseFoldingLower(bare);

    std::printf("\n%-16s %9s %11s %11s %11s %9s %11s %11s %9s\n", "refresh", "rows", "totals s",
        "bare s", "screen s", "bare s", "last row s", "bare s", "middle s");
    bool ok = true;
    for (const Scenario& scenario : scenarios) {
        const virel::TrafficFilter filter = windowFilterOf(scenario);
        const virel::TrafficQuery query
            = virel::TrafficQuery::fromFilter(filterOf(scenario), virel::SqlDialect::file());
        Best totals, screen, last, middle, bareTotals, bareFirst, bareLast;
        qint64 worstStallMs = 0;
        int rows = 0;
        for (int run = 0; run < repeats; ++run) {
            auto start = Clock::now();
            browser.refresh(database, filter);
            totals.keep(secondsSince(start));
            drawRows(browser.model(), 0);
            screen.keep(secondsSince(start));
            rows = browser.model().rowCount();

            start = Clock::now();
            worstStallMs = std::max(worstStallMs, drawRows(browser.model(), rows - 40));
            last.keep(secondsSince(start));
            start = Clock::now();
            worstStallMs = std::max(worstStallMs, drawRows(browser.model(), rows / 2));
            middle.keep(secondsSince(start));
            browser.clear();

            start = Clock::now();
            bareRun(bare, query.totalsSql(), query.values());
            bareTotals.keep(secondsSince(start));
            start = Clock::now();
            bareRun(bare, query.recordSql() + " LIMIT ? OFFSET ?", query.values(),
                virel::ResultModel::kPageRows, 0);
            bareFirst.keep(secondsSince(start));
            start = Clock::now();
            bareRun(bare, query.recordSql() + " LIMIT ? OFFSET ?", query.values(),
                virel::ResultModel::kPageRows, std::max(0, rows - virel::ResultModel::kPageRows));
            bareLast.keep(secondsSince(start));
        }
        const double bareScreen = bareTotals.value + bareFirst.value;
        std::printf("%-16s %9d %11.4f %11.4f %11.4f %9.4f %11.4f %11.4f %9.4f\n", scenario.name,
            rows, totals.value, bareTotals.value, screen.value, bareScreen, last.value,
            bareLast.value, middle.value);
        const double screenRatio = screen.value / bareScreen;
        const double totalsRatio = totals.value / bareTotals.value;
        const double lastRatio = last.value / bareLast.value;
        std::printf("%-16s ratios: totals %.2fx, first screen %.2fx (target 1.5x), last row "
                    "%.2fx (target 2x)\n",
            "", totalsRatio, screenRatio, lastRatio);
        std::printf("%-16s event loop's worst stall during the jumps: %lld ms (target 100 ms)\n",
            "", static_cast<long long>(worstStallMs));
        ok = ok && screenRatio <= 1.5 && lastRatio <= 2.0 && worstStallMs < 100;
    }
    sqlite3_close(bare);

    std::printf("\nmonth's grid: peak %.1f MiB (VmHWM; %.1f MiB before the refresh), target "
                "100 MiB\n",
        peakMiB, baseMiB);
    ok = ok && peakMiB < 100;
    std::printf("%s\n", ok ? "all targets met" : "TARGETS MISSED");
    return ok ? 0 : 1;
}
