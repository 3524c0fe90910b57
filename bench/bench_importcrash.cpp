// Whether an import is taken in exactly once however it is killed: a campaign of
// imports killed at random moments, each followed by a clean import and a check.
//
// Each trial starts from the same app folder: a log whose first tenth an earlier
// import has taken in. It starts `virel-traffic --import` (the real executable, copied
// into the folder), kills it with SIGKILL after a delay drawn from the length of a
// clean import, in a share of the trials lets the log grow, then runs the import again
// and compares the records stored with the log's connection lines one by one. It
// prints where the kills landed, as far as the files tell, and every line lost or
// stored twice, every database that failed its integrity check, every base whose day
// summaries differ from its records (as the kill left it, and after the rerun) and
// every resume line left anywhere but at the log's end.
//
//   bench_importcrash [--kills N] [--lines N] [--seed S] [--dir FOLDER] [--jobs J]
//                     [--store file|server]
//
// --jobs runs J trials at a time, each in a folder of its own (default 1). --store server
// imports into the test server that VIREL_TEST_POSTGRES names instead of base.mdb, each
// worker into a schema of its own; the server keeps its own integrity and no day
// summaries, so those are not counted there.
#include "BenchOptions.h"
#include "CrashCampaign.h"
#include "CrashScenario.h"
#include "ScratchServer.h"
#include "shell/CommandLine.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>
#include <vector>

using namespace virel::test;

namespace {

// One trial in this many lets the syslog server append up to kMostAppendedLines
// lines between the kill and the next import.
constexpr int kGrowEvery = 3;
constexpr qint64 kMostAppendedLines = 2000;
constexpr int kFailuresShown = 5;
constexpr int kLandings = 5;

struct Figures {
    int kills = 0;
    std::array<int, kLandings> landed {};
    int grown = 0;
    qint64 appendedLines = 0;
    int failedReruns = 0;
    qint64 lost = 0;
    int trialsLosing = 0;
    qint64 doubled = 0;
    int trialsDoubling = 0;
    qint64 strange = 0;
    int integrityFailures = 0;
    // Day summaries that differ from the records, as the kill left them or after the rerun.
    int summariesAfterKillWrong = 0;
    int summariesWrong = 0;
    int resumeLineWrong = 0;
    std::vector<QString> failures;

    void add(const CrashScenario::Trial& trial)
    {
        ++kills;
        ++landed[size_t(trial.landing)];
        if (trial.appendedLines > 0) {
            ++grown;
            appendedLines += trial.appendedLines;
        }
        const FolderCheck& check = trial.check;
        failedReruns += check.exit.isNormal(virel::ExitDone) ? 0 : 1;
        lost += check.tally.lost;
        trialsLosing += check.tally.lost > 0 ? 1 : 0;
        doubled += check.tally.doubled;
        trialsDoubling += check.tally.doubled > 0 ? 1 : 0;
        strange += check.tally.strange;
        const bool fileWrong = !check.onServer;
        integrityFailures += fileWrong && check.integrity != QLatin1String("ok") ? 1 : 0;
        const bool summariesAfterKillDiffer
            = fileWrong && trial.summariesAfterKill != kSummariesEqual;
        summariesAfterKillWrong += summariesAfterKillDiffer ? 1 : 0;
        summariesWrong += fileWrong && check.summaries != kSummariesEqual ? 1 : 0;
        resumeLineWrong += check.resumeLineIsLast ? 0 : 1;
        if (summariesAfterKillDiffer && int(failures.size()) < kFailuresShown)
            failures.push_back(QStringLiteral("killed %1: day summaries %2")
                                   .arg(landingName(trial.landing), trial.summariesAfterKill));
        if (!check.passed() && int(failures.size()) < kFailuresShown)
            failures.push_back(
                QStringLiteral("killed %1: %2").arg(landingName(trial.landing), check.describe()));
    }

    void merge(const Figures& other)
    {
        kills += other.kills;
        for (size_t i = 0; i < landed.size(); ++i)
            landed[i] += other.landed[i];
        grown += other.grown;
        appendedLines += other.appendedLines;
        failedReruns += other.failedReruns;
        lost += other.lost;
        trialsLosing += other.trialsLosing;
        doubled += other.doubled;
        trialsDoubling += other.trialsDoubling;
        strange += other.strange;
        integrityFailures += other.integrityFailures;
        summariesAfterKillWrong += other.summariesAfterKillWrong;
        summariesWrong += other.summariesWrong;
        resumeLineWrong += other.resumeLineWrong;
        for (const QString& failure : other.failures)
            if (int(failures.size()) < kFailuresShown)
                failures.push_back(failure);
    }
};

struct Options {
    int kills = 500;
    long long lines = 300'000;
    std::uint64_t seed = 1;
    QString dir;
    int jobs = 1;
    std::string store = "file";

    bool onServer() const { return store == "server"; }
};

Options parseOptions(int argc, char* argv[])
{
    Options options;
    virel::bench::BenchOptions(
        "bench_importcrash [--kills N] [--lines N] [--seed S] [--dir FOLDER] [--jobs J] "
        "[--store file|server]")
        .add("--kills", options.kills, 1)
        .add("--lines", options.lines, 100)
        .add("--seed", options.seed)
        .add("--dir", options.dir)
        .add("--jobs", options.jobs, 1)
        .add("--store", options.store)
        .parse(argc, argv);
    if (options.store != "file" && !options.onServer()) {
        std::fprintf(stderr, "bench_importcrash: --store takes file or server\n");
        std::exit(2);
    }
    return options;
}

// Runs `kills` trials in a folder of its own under `parent`.
void runWorker(const Options& options, int worker, int kills, const QString& parent,
    Figures& figures, int& cleanMs, std::mutex& lock)
{
    const QString folder = parent + QStringLiteral("/app%1").arg(worker);
    QDir().mkpath(folder);
    const qint64 head = options.lines / 10;
    std::optional<ScratchServer> server;
    if (options.onServer() && !server.emplace().isOpen())
        throw std::runtime_error("--store server: VIREL_TEST_POSTGRES names no test server");
    CrashScenario scenario({
        .folder = folder,
        .executable = QStringLiteral(VIREL_EXECUTABLE),
        .headLines = head,
        .bodyLines = options.lines - head,
        .seed = options.seed + std::uint64_t(worker),
        .serverAddress = server ? server->address() : QString(),
    });
    const int clean = scenario.cleanImportMs(3);
    std::mt19937_64 random(options.seed * 7919 + std::uint64_t(worker));
    std::uniform_int_distribution<int> moment(0, clean);
    std::uniform_int_distribution<qint64> grown(1, kMostAppendedLines);
    std::uniform_int_distribution<int> grows(0, kGrowEvery - 1);
    Figures mine;
    for (int kill = 1; kill <= kills; ++kill) {
        const int after = moment(random);
        const qint64 appended = grows(random) == 0 ? grown(random) : 0;
        mine.add(scenario.killAndReimport({}, after, appended));
        if (worker == 0 && kill % 25 == 0)
            std::fprintf(stderr, "worker 0: %d of %d kills\n", kill, kills);
    }
    const std::lock_guard<std::mutex> guard(lock);
    cleanMs = std::max(cleanMs, clean);
    figures.merge(mine);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const Options options = parseOptions(argc, argv);
    QTemporaryDir scratch(
        virel::bench::scratchTemplate(options.dir, QStringLiteral("virel-crash")));
    if (!scratch.isValid()) {
        std::fprintf(stderr, "bench_importcrash: no scratch folder\n");
        return 1;
    }

    QElapsedTimer wall;
    wall.start();
    Figures figures;
    int cleanMs = 0;
    std::mutex lock;
    if (!virel::bench::runWorkers(
            "bench_importcrash", options.kills, options.jobs, [&](int worker, int kills) {
                runWorker(options, worker, kills, scratch.path(), figures, cleanMs, lock);
            }))
        return 1;

    const auto print = [](const char* what, qint64 value) {
        std::printf("%-48s %10lld\n", what, static_cast<long long>(value));
    };
    std::printf("log of %lld lines, the first %lld imported before each trial into %s; seed "
                "%llu, %d jobs\n",
        static_cast<long long>(options.lines), static_cast<long long>(options.lines / 10),
        options.onServer() ? "a server store" : "base.mdb",
        static_cast<unsigned long long>(options.seed), options.jobs);
    print("clean import of the rest (ms)", cleanMs);
    print("kills", figures.kills);
    for (int i = 0; i < kLandings; ++i)
        std::printf(
            "  %-46s %10d\n", qPrintable(landingName(Landing(i))), figures.landed[size_t(i)]);
    print("log grown between kill and rerun (trials)", figures.grown);
    print("  lines appended", figures.appendedLines);
    print("reruns that failed", figures.failedReruns);
    print("lost lines", figures.lost);
    print("  in trials", figures.trialsLosing);
    print("doubled lines", figures.doubled);
    print("  in trials", figures.trialsDoubling);
    print("records of no line", figures.strange);
    print("integrity failures", figures.integrityFailures);
    print("day summaries not the records' after the kill", figures.summariesAfterKillWrong);
    print("  after the rerun", figures.summariesWrong);
    print("resume line not the log's last line", figures.resumeLineWrong);
    std::printf("%-48s %10.1f\n", "wall time (s)", double(wall.elapsed()) / 1000);
    for (const QString& failure : figures.failures)
        std::printf("failed: %s\n", qPrintable(failure));
    const bool clean = figures.failedReruns == 0 && figures.lost == 0 && figures.doubled == 0
        && figures.strange == 0 && figures.integrityFailures == 0 && figures.resumeLineWrong == 0
        && figures.summariesAfterKillWrong == 0 && figures.summariesWrong == 0;
    return clean ? 0 : 1;
}
