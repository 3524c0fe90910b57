// How fast the report window builds and draws a month's report, against the floor set
// by SQLite itself.
//
// The benchmark makes (or reuses, with --db) a database of N traffic records spread
// evenly over June to August 2006 with the schema's indexes: U named users (host names
// without a numeric address in them) and a fifth of the records from numeric
// addresses, which the report leaves out. It then builds the report of July, kind 0,
// through the same code as the window's "Отчет", and runs the same grouped SQL bare
// through the sqlite3 C API on a connection of its own, reading every row, in the same
// run. It prints the best of R runs of both and their ratio, then the time to draw the
// page of that report (U rows by 31 days) with its cuts and to cut it into sheets.
// Last it opens the report window on the offscreen platform, presses "Отчет" for July
// R times and prints the longest stall of the window's event loop beside the job's
// duration, and for reference the stall of the same report run on the window's thread.
//
// The report reads the day summaries; the run also times the same report read from the
// records through our code (as a report the summaries cannot answer runs: summed in a
// hash table, against the bare grouped SQL, and grouped by SQLite for comparison), the report of
// the whole year 2006 both ways and bare, and the main window's default refresh (totals and row
// count) over July against the bare totals query over the records, and it prints the process's peak
// memory.
//
//   bench_reports [--records N] [--users U] [--repeat R] [--db FILE]
#include "BenchOptions.h"
#include "BenchTiming.h"
#include "EventLoopStall.h"
#include "PeriodFilter.h"
#include "SyntheticTraffic.h"

#include "ProcessMemory.h"
#include "core/BackgroundJob.h"
#include "core/Platform.h"
#include "reports/OtchetFrm.h"
#include "reports/ReportJob.h"
#include "reports/ReportPage.h"
#include "reports/ReportQuery.h"
#include "reports/ReportSheets.h"

#include "browser/TrafficBrowser.h"
#include "core/TrafficFilter.h"
#include "store/AccessLike.h"
#include "store/Database.h"
#include "store/Schema.h"
#include "store/Transaction.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using virel::bench::check;
using virel::bench::secondsSince;
using Clock = virel::bench::Clock;

// The report's own query, as the report code builds it for kind 0 without users.
constexpr const char* kBareSql
    = "SELECT connsrcip, substr(date, 1, 10) AS day, sum(termsent) FROM Statistic WHERE date "
      "BETWEEN ?1 AND ?2 AND connsrcip NOT LIKE '%[0-9].[0-9]%' GROUP BY connsrcip, day "
      "ORDER BY connsrcip, day";
constexpr const char* kFrom = "2006-07-01 00:00:00";
constexpr const char* kTo = "2006-07-31 23:59:59";

// One transaction of records into a fresh database with the schema's indexes.
void generate(const QString& path, long long records, int users)
{
    QFile::remove(path);
    virel::Database database = virel::openWorkingDatabase(path, QString());
    const long seconds = 92L * 24 * 3600; // 1 June to 31 August 2006
    const long start = 1149120000L; // 2006-06-01 00:00:00 UTC
    virel::bench::BenchRandom random;
    const auto started = Clock::now();
    virel::Transaction transaction(database);
    virel::bench::appendTraffic(database, records, [&](std::int64_t i, auto& record) {
        virel::bench::makeOfficeRecord(
            record, random, start + i * seconds / records, std::uint32_t(users));
    });
    transaction.commit();
    std::printf("generated %lld records in %.1f s\n", records, secondsSince(started));
}

// The grouped query bare: prepare, bind, read every row's three values, finalize.
double bareQuery(const QString& path, long& rows, long long& bytes, const char* from = kFrom,
    const char* to = kTo, const char* sql = kBareSql)
{
    sqlite3* db = nullptr;
    check(
        sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), db, "open");
    virel::registerAccessLike(db);
    sqlite3_exec(db, "PRAGMA cache_size = -32768", nullptr, nullptr, nullptr);
    const auto start = Clock::now();
    sqlite3_stmt* query = nullptr;
    check(sqlite3_prepare_v2(db, sql, -1, &query, nullptr), db, "prepare");
    sqlite3_bind_text(query, 1, from, -1, SQLITE_STATIC);
    sqlite3_bind_text(query, 2, to, -1, SQLITE_STATIC);
    rows = 0;
    bytes = 0;
    std::size_t text = 0;
    const int columns = sqlite3_column_count(query);
    while (sqlite3_step(query) == SQLITE_ROW) {
        for (int c = 0; c + 1 < columns; ++c)
            if (const unsigned char* value = sqlite3_column_text(query, c))
                text += std::strlen(reinterpret_cast<const char*>(value));
        bytes += sqlite3_column_int64(query, columns - 1);
        ++rows;
    }
    sqlite3_finalize(query);
    const double seconds = secondsSince(start);
    sqlite3_close(db);
    if (text == 0)
        std::printf("(no rows)\n");
    return seconds;
}

// Answers the report window without dialogs; a message is a failure of the benchmark.
class BenchPlatform : public virel::Platform {
public:
    void showMessage(const QString& text) override
    {
        std::fprintf(stderr, "message: %s\n", text.toUtf8().constData());
        ++messages;
    }
    QString openFileName(const QString&, const virel::FileFilter&) override { return {}; }
    QString saveFileName(const QString&, const virel::FileFilter&) override { return {}; }
    void setClipboardText(const QString&) override { }
    bool hasPrinter() override { return false; }
    QString printSheets(const QList<QImage>&) override { return {}; }
    int messages = 0;
};

// Lets the event loop run for a while: the window is shown, or paints a new report.
void runEventLoopFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct WindowFigures {
    qint64 worstStallMs = 0;
    double bestJobSeconds = 1e300;
    qint64 rows = -1;
    qint64 stallOnWindowThreadMs = 0;
    double onWindowThreadSeconds = 0;
};

// July's report in the report window, as the user builds it: "Отчет" pressed, the
// event loop turning until the report is in the grid and a little after, while a
// timer records the loop's worst lateness. The window's folder is a temporary one
// whose base.mdb leads to the benchmark's database, so otchet.ini lands there.
WindowFigures reportInTheWindow(
    const QString& dbPath, const virel::ReportParameters& july, int repeat, int& messages)
{
    WindowFigures figures;
    QTemporaryDir appDir;
    const virel::AppFolder folder(appDir.path());
    QFile::link(QFileInfo(dbPath).absoluteFilePath(), folder.databaseFile());
    BenchPlatform platform;
    auto* window = new virel::OtchetFrm(folder, platform);
    window->showWindow();
    runEventLoopFor(200);
    window->findChild<QLineEdit*>(QStringLiteral("FromDate"))
        ->setText(QStringLiteral("01.07.2006"));
    window->findChild<QLineEdit*>(QStringLiteral("ToDate"))->setText(QStringLiteral("31.07.2006"));
    window->findChild<QRadioButton*>(QStringLiteral("Option1_0"))->setChecked(true);
    auto* build = window->findChild<QPushButton*>(QStringLiteral("Command1"));
    for (int r = 0; r < repeat; ++r) {
        virel::bench::EventLoopStall stall;
        QEventLoop built;
        QObject::connect(window, &virel::OtchetFrm::reportBuilt, &built, &QEventLoop::quit);
        stall.start();
        const auto start = Clock::now();
        build->click();
        built.exec();
        figures.bestJobSeconds = std::min(figures.bestJobSeconds, secondsSince(start));
        runEventLoopFor(100);
        figures.worstStallMs = std::max(figures.worstStallMs, stall.stop());
    }
    if (window->report())
        figures.rows = window->report()->rowCount();

    // The same report on the window's own thread, as it ran before it had a job.
    virel::bench::EventLoopStall stall;
    QEventLoop done;
    QTimer::singleShot(0, &done, [&] {
        const auto start = Clock::now();
        virel::InlineJobControl control;
        virel::runReportJob(virel::StoreLocation::file(folder.databaseFile()), july, control);
        figures.onWindowThreadSeconds = secondsSince(start);
        done.quit();
    });
    stall.start();
    done.exec();
    figures.stallOnWindowThreadMs = stall.stop();

    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    messages = platform.messages;
    return figures;
}

// The report, best of `repeat`, on a connection of its own each time.
double timeReport(const QString& path, const virel::ReportParameters& parameters,
    virel::ReportRead read, int repeat, virel::ReportTable& table)
{
    double best = 1e300;
    for (int r = 0; r < repeat; ++r) {
        virel::Database database = virel::Database::open(path);
        const auto start = Clock::now();
        table = virel::runReportQuery(database, parameters, read);
        best = std::min(best, secondsSince(start));
    }
    return best;
}

// Every cell of a report, to tell two reports apart.
std::string reportText(const virel::ReportTable& table)
{
    std::string text = table.days().join(u' ').toStdString();
    for (const virel::ReportTable::Row& row : table.rows()) {
        text += '\n' + row.user.toStdString() + ' ' + std::to_string(row.totalBytes);
        for (const auto& cell : row.dayBytes)
            text += ' ' + (cell ? std::to_string(*cell) : std::string("-"));
    }
    return text;
}

// The main window's refresh with its default filter over July: whole days, no other
// condition. Its totals and row count come from the day summaries.
double timeWindowRefresh(const QString& path, int repeat, virel::TrafficTotals& totals)
{
    BenchPlatform platform;
    const virel::TrafficFilter filter
        = virel::bench::periodFilter(QStringLiteral("01.07.2006"), QStringLiteral("31.07.2006"));
    virel::Database database = virel::Database::open(path);
    double best = 1e300;
    for (int r = 0; r < repeat; ++r) {
        virel::TrafficBrowser browser(platform);
        const auto start = Clock::now();
        browser.refresh(database, filter);
        best = std::min(best, secondsSince(start));
        totals = browser.totals();
    }
    return best;
}

constexpr const char* kBareTotalsSql = "SELECT count(*), sum(origsent), sum(termsent) FROM "
                                       "Statistic WHERE \"date\" >= ?1 AND \"date\" <= ?2";

void printPlan(const QString& path)
{
    virel::Database database = virel::Database::open(path);
    virel::Statement plan = database.prepare(std::string("EXPLAIN QUERY PLAN ") + kBareSql);
    while (plan.step())
        std::printf("  plan: %s\n", plan.textAt(3).toUtf8().constData());
}

} // namespace

int main(int argc, char* argv[])
{
    long long records = 5'000'000;
    int users = 500;
    int repeat = 3;
    QString dbPath;
    virel::bench::BenchOptions("bench_reports [--records N] [--users U] [--repeat R] [--db FILE]")
        .add("--records", records)
        .add("--users", users, 1)
        .add("--repeat", repeat, 1)
        .add("--db", dbPath)
        .parse(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QTemporaryDir dir;
    if (dbPath.isEmpty())
        dbPath = dir.filePath(QStringLiteral("base.mdb"));
    if (QFileInfo::exists(dbPath)) {
        std::printf("reusing %s\n", dbPath.toUtf8().constData());
        // A base of an older build gets its day summaries here, once.
        const auto start = Clock::now();
        virel::openWorkingDatabase(dbPath, QString());
        std::printf("opened (and upgraded where needed) in %.1f s\n", secondsSince(start));
    } else {
        generate(dbPath, records, users);
    }
    bench::resetPeakMemory();
    printPlan(dbPath);

    double ours = 1e300;
    double bare = 1e300;
    virel::ReportTable table;
    long bareRows = 0;
    long long bareBytes = 0;
    const virel::ReportParameters july { { QDate(2006, 7, 1), QDate(2006, 7, 31) }, 0, {} };
    for (int r = 0; r < repeat; ++r) {
        {
            virel::Database database = virel::Database::open(dbPath);
            const auto start = Clock::now();
            table = virel::runReportQuery(database, july);
            ours = std::min(ours, secondsSince(start));
        }
        bare = std::min(bare, bareQuery(dbPath, bareRows, bareBytes));
    }
    long long ourBytes = 0;
    long cells = 0;
    for (const virel::ReportTable::Row& row : table.rows()) {
        ourBytes += row.totalBytes;
        for (const auto& cell : row.dayBytes)
            cells += cell.has_value();
    }
    std::printf("report of July: %lld users x %lld days, %ld cells (bare SQL rows %ld)%s\n",
        (long long)table.rowCount(), (long long)table.days().size(), cells, bareRows,
        cells == bareRows && ourBytes == bareBytes ? "" : "  MISMATCH");
    std::printf("report query through the window's code: %.3f s\n", ours);
    std::printf("bare grouped SQL (sqlite3 C API):       %.3f s\n", bare);
    std::printf("ratio bare/ours: %.1f (target at least 20 at 50 M records)\n", bare / ours);

    virel::ReportTable fromRecords;
    const double recordsPath
        = timeReport(dbPath, july, virel::ReportRead::Records, repeat, fromRecords);
    virel::ReportTable groupedBySql;
    const double sqlGrouping
        = timeReport(dbPath, july, virel::ReportRead::RecordsGroupedBySql, repeat, groupedBySql);
    std::printf("report query read from the records through our code: %.3f s%s, ratio to the "
                "bare grouped SQL %.2f (target at most 1.2); grouped by SQLite in our code %.3f "
                "s%s\n",
        recordsPath,
        reportText(fromRecords) == reportText(table) ? " (the same table)" : "  MISMATCH",
        recordsPath / bare, sqlGrouping,
        reportText(groupedBySql) == reportText(table) ? " (the same table)" : "  MISMATCH");

    const virel::ReportParameters year { { QDate(2006, 1, 1), QDate(2006, 12, 31) }, 0, {} };
    virel::ReportTable yearTable;
    virel::ReportTable yearFromRecords;
    const double yearOurs = timeReport(dbPath, year, virel::ReportRead::Best, repeat, yearTable);
    const double yearRecords
        = timeReport(dbPath, year, virel::ReportRead::Records, 1, yearFromRecords);
    long yearRows = 0;
    long long yearBytes = 0;
    const double yearBare
        = bareQuery(dbPath, yearRows, yearBytes, "2006-01-01 00:00:00", "2006-12-31 23:59:59");
    std::printf("report of 2006: %lld users x %lld days: %.3f s (target under 0.2 s); from the "
                "records %.3f s%s; bare grouped SQL %.3f s\n",
        (long long)yearTable.rowCount(), (long long)yearTable.days().size(), yearOurs, yearRecords,
        reportText(yearFromRecords) == reportText(yearTable) ? " (the same table)" : "  MISMATCH",
        yearBare);

    virel::TrafficTotals totals;
    const double refresh = timeWindowRefresh(dbPath, repeat, totals);
    long totalRows = 0;
    long long totalBytes = 0;
    double bareTotals = 1e300;
    for (int r = 0; r < repeat; ++r)
        bareTotals = std::min(
            bareTotals, bareQuery(dbPath, totalRows, totalBytes, kFrom, kTo, kBareTotalsSql));
    std::printf("the window's default refresh over July: %lld records, %.3f s (target under "
                "0.1 s); bare totals query over the records %.3f s\n",
        (long long)totals.records, refresh, bareTotals);
    std::printf("peak memory: %.0f MiB (target under 100 MiB)\n", bench::peakMemoryMiB());

    const QFont font = virel::reportPageFont(QApplication::font());
    double render = 1e300;
    double sheets = 1e300;
    virel::ReportPage page;
    for (int r = 0; r < repeat; ++r) {
        const auto start = Clock::now();
        page = virel::renderReportPage(virel::pageTexts(table), font);
        render = std::min(render, secondsSince(start));
        const auto cutStart = Clock::now();
        const QList<QImage> cut = virel::cutSheets(page, Qt::white);
        sheets = std::min(sheets, secondsSince(cutStart));
        if (cut.isEmpty())
            std::printf("no sheets\n");
    }
    std::printf("page of %d x %d pixels, %lld row and %lld column cuts: drawn in %.3f s "
                "(target under 1 s), cut into %lld sheets in %.3f s\n",
        page.image.width(), page.image.height(), (long long)page.rowBreaks.size(),
        (long long)page.columnBreaks.size(), render,
        (long long)((page.rowBreaks.size() + 1) * (page.columnBreaks.size() + 1)), sheets);

    int messages = 0;
    const WindowFigures window = reportInTheWindow(dbPath, july, repeat, messages);
    std::printf("report of July in the window: longest event-loop stall %lld ms (target under "
                "100 ms), job %.3f s, bare SQL %.3f s%s\n",
        (long long)window.worstStallMs, window.bestJobSeconds, bare,
        window.rows == table.rowCount() && messages == 0 ? "" : "  MISMATCH");
    std::printf("the same report on the window's thread: stall %lld ms over %.3f s\n",
        (long long)window.stallOnWindowThreadMs, window.onWindowThreadSeconds);
    return 0;
}
