// Whether archiving keeps every record and leaves nothing behind however it is killed:
// a campaign of `--archive` runs killed at random moments, each followed by a clean run
// and a check of the folder.
//
// Each trial starts from the same app folder: a working database of generated traffic
// over ten days (with a few dates the day's whole seconds miss, and some without a date),
// name pairs, the template. It starts `virel-traffic --archive` (the real executable,
// copied into the folder) one to three times in a row, each killed with SIGKILL after a
// delay drawn from the length of a clean run or, in one trial in five, stopped dead at
// one of the run's crash points (VIREL_CRASH_AT); then it runs the archive once more to
// its end and compares the records with those a clean run makes. It prints what the
// killed runs left behind, and after the clean run every file left over, every record
// lost or stored twice and every database that fails its integrity check.
//
// In one trial in two a report reads meanwhile: `virel-traffic --report` runs back to
// back with the killed runs, so one is reading base.mdb at the moment of a kill. After
// each kill (and its report's end) base.mdb must be whole; each report must exit 0,
// printing the report of either the old or the archived database and nothing else, or
// exit 3, the database busy.
//
//   bench_archivecrash [--kills N] [--records N] [--seed S] [--dir FOLDER] [--jobs J]
//                      [--program FILE]
//
// --kills counts trials; --jobs runs J trials at a time, each in a folder of its own;
// --program runs another build of virel-traffic than the one built beside it.
#include "BenchOptions.h"
#include "CommandEnvironment.h"
#include "CrashCampaign.h"
#include "core/MainSettings.h"
#include "store/Database.h"
#include "store/Schema.h"
#include "store/Statement.h"
#include "store/Transaction.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>
#include <vector>

#include <sys/stat.h>

namespace {

using virel::Database;

constexpr int kDays = 10;
constexpr int kPairs = 300;
constexpr int kCrashPointEvery = 5;
constexpr int kMostKillsInARow = 3;
constexpr int kRunTimeoutMs = 300'000;
constexpr int kFailuresShown = 5;
const QStringList kArchiveArguments { QStringLiteral("--archive"), QStringLiteral("01.06.2006"),
    QStringLiteral("09.06.2006") };
// A report of all ten days: the nine archived and the one kept.
const QStringList kReportArguments { QStringLiteral("--report"), QStringLiteral("01.06.2006"),
    QStringLiteral("10.06.2006") };
constexpr int kReaderTrialEvery = 2;
constexpr int kExitDone = 0;
constexpr int kExitFolderBusy = 3;
// How often a run is looked at while a report reads beside it.
constexpr int kPollMs = 2;
constexpr std::array kCrashPoints { "archive-backed-up", "archive-day-stored",
    "archive-pair-copied", "archive-committed", "archive-replaced" };
// The files of an installation; everything else in the folder after a clean run is a
// backup or left over.
const QStringList kInstallation { QStringLiteral("virel-traffic"), QStringLiteral("vl.ini"),
    QStringLiteral("fw.log"), QStringLiteral("empty.mdb"), QStringLiteral("base.mdb"),
    QStringLiteral("virel-traffic.lock"), QStringLiteral("virel-traffic.write.lock") };

[[noreturn]] void harnessFailure(const QString& what)
{
    throw std::runtime_error(what.toStdString());
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        harnessFailure(QStringLiteral("cannot write %1").arg(path));
}

// Which file a path names: a run puts its new database in place by a rename, so the
// name then points to another file, even when the new one holds the same bytes (as it
// does when an archived database is archived again over the same days).
std::uint64_t fileIdentity(const QString& path)
{
    struct stat status { };
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    return std::uint64_t(status.st_ino);
}

// Whether a backup is a copy of the database `start` holds: SQLite's copy writes a file
// header of its own (its first 100 bytes: change counters, journal mode), so only the
// pages after it are compared.
bool isCopyOf(const QByteArray& backup, const QByteArray& start)
{
    constexpr qsizetype kHeader = 100;
    return backup.size() == start.size() && backup.size() > kHeader
        && QByteArrayView(backup).sliced(kHeader) == QByteArrayView(start).sliced(kHeader);
}

// A backup is named after a day, 21.12.2006.mdb or 21.12.2006_2.mdb.
bool isBackupName(const QString& name)
{
    return name.endsWith(QStringLiteral(".mdb")) && name.size() >= 14 && name[2] == u'.'
        && name[5] == u'.' && name[0].isDigit();
}

// Every record as its twelve fields, sorted, so two databases compare as multisets.
QStringList recordsOf(const QString& path)
{
    Database database = Database::open(path);
    virel::Statement rows = database.prepare(
        "SELECT quote(date), conn, connipproto, connrecvif, connsrcip, connsrcport, conndestif, "
        "conndestip, conndestport, origsent, termsent, rule FROM Statistic");
    QStringList records;
    while (rows.step()) {
        QStringList fields;
        for (int column = 0; column < 12; ++column)
            fields << rows.textAt(column);
        records << fields.join(u'|');
    }
    records.sort();
    return records;
}

QString integrityOf(const QString& path)
{
    try {
        Database database = Database::open(path);
        virel::Statement check = database.prepare("PRAGMA integrity_check");
        return check.step() ? check.textAt(0) : QStringLiteral("no answer");
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
}

// Records of kDays days from 1 June 2006, and among them dates the day's text range of
// whole seconds misses and records without a date, as another program may write them.
void makeWorkingDatabase(const QString& path, int records, std::uint64_t seed)
{
    Database database = Database::open(path, Database::OpenMode::CreateIfMissing);
    virel::createSchema(database);
    virel::Transaction transaction(database);
    virel::Statement insert = database.prepare(
        "INSERT INTO Statistic (date, conn, connipproto, connrecvif, connsrcip, connsrcport, "
        "conndestif, conndestip, conndestport, origsent, termsent, rule) VALUES (?, 'open', "
        "'TCP', 'lan', ?, 3345, 'wan', ?, 80, ?, ?, 'LAN_to_WAN')");
    std::mt19937_64 random(seed);
    for (int i = 0; i < records; ++i) {
        const qint64 second = qint64(i) * 86400 * kDays / records;
        QString date = QStringLiteral("2006-06-%1 %2:%3:%4")
                           .arg(1 + second / 86400, 2, 10, QLatin1Char('0'))
                           .arg(second % 86400 / 3600, 2, 10, QLatin1Char('0'))
                           .arg(second % 3600 / 60, 2, 10, QLatin1Char('0'))
                           .arg(second % 60, 2, 10, QLatin1Char('0'));
        if (i % 997 == 1)
            date += QStringLiteral(".5");
        else if (i % 997 == 2)
            date.replace(10, 1, u'T');
        if (i % 1499 == 3)
            insert.bindNull(1);
        else
            insert.bind(1, date);
        insert.bind(2, QStringLiteral("192.168.0.%1").arg(1 + random() % 60));
        insert.bind(3, QStringLiteral("64.0.%1.%2").arg(random() % 40).arg(1 + random() % 250));
        insert.bind(4, std::int64_t(random() % 100000));
        insert.bind(5, std::int64_t(random() % 1000000));
        insert.run();
    }
    for (int i = 0; i < kPairs; ++i)
        database.execute("INSERT INTO IPandDomain (RealIP, DomainName) VALUES (?, ?)",
            { QStringLiteral("192.168.0.%1").arg(i), QStringLiteral("pc%1.lan").arg(i) });
    transaction.commit();
}

struct RunEnd {
    bool killed = false;
    int exitCode = -1;
    QByteArray err;
    // A report was running when the run was killed or died at its crash point.
    bool reportRunning = false;
};

// How the reports that read beside the killed runs ended.
struct ReportEnds {
    int run = 0;
    int done = 0;
    int busy = 0;
    int failed = 0;
    // Exited 0 with a report of neither the old nor the archived database.
    int neither = 0;
    std::vector<QString> failures;
};

// `virel-traffic --report` over the ten days, one after another for as long as it is
// kept going, each checked as it ends against the two reports it may print.
class ReportLoop {
public:
    ReportLoop(const QString& program, const QByteArray& oldReport, const QByteArray& newReport,
        ReportEnds& ends)
        : m_program(program)
        , m_old(oldReport)
        , m_new(newReport)
        , m_ends(ends)
    {
    }
    ~ReportLoop() { finish(); }

    // Starts the next report once the last one has ended.
    void keepReading()
    {
        if (isReading())
            return;
        collect();
        m_process = std::make_unique<QProcess>();
        m_process->setProcessEnvironment(virel::test::commandEnvironment());
        m_process->start(m_program, kReportArguments);
        m_process->waitForStarted(kRunTimeoutMs);
        ++m_ends.run;
    }
    // Looks at the report's process itself: without an event loop its state changes
    // only when it is waited for.
    bool isReading()
    {
        return m_process && m_process->state() != QProcess::NotRunning
            && !m_process->waitForFinished(0);
    }
    // Lets the report that reads now end, and starts no other.
    void finish()
    {
        if (m_process && m_process->state() != QProcess::NotRunning)
            m_process->waitForFinished(kRunTimeoutMs);
        collect();
    }

private:
    void collect()
    {
        if (!m_process)
            return;
        const std::unique_ptr<QProcess> ended = std::move(m_process);
        const QByteArray out = ended->readAllStandardOutput();
        const QString err = QString::fromUtf8(ended->readAllStandardError()).trimmed();
        if (ended->exitStatus() != QProcess::NormalExit) {
            ++m_ends.failed;
            m_ends.failures.push_back(QStringLiteral("a report crashed: ") + err);
        } else if (ended->exitCode() == kExitFolderBusy) {
            ++m_ends.busy;
        } else if (ended->exitCode() != kExitDone) {
            ++m_ends.failed;
            m_ends.failures.push_back(
                QStringLiteral("a report exited %1: %2").arg(ended->exitCode()).arg(err));
        } else if (out != m_old && out != m_new) {
            ++m_ends.neither;
            m_ends.failures.push_back(
                QStringLiteral("a report printed %1 bytes, neither report").arg(out.size()));
        } else {
            ++m_ends.done;
        }
    }

    QString m_program;
    QByteArray m_old;
    QByteArray m_new;
    ReportEnds& m_ends;
    std::unique_ptr<QProcess> m_process;
};

// The app folder of one worker: the installation, and the start state each trial
// begins from.
class ArchiveApp {
public:
    ArchiveApp(const QString& folder, const QString& executable, int records, std::uint64_t seed)
        : m_folder(folder)
    {
        QDir().mkpath(folder);
        const QString program = file(QStringLiteral("virel-traffic"));
        QFile::remove(program);
        if (!QFile::copy(executable, program))
            harnessFailure(QStringLiteral("cannot copy the program into %1").arg(folder));
        writeFile(file(QStringLiteral("fw.log")), {});
        virel::MainSettings settings;
        settings.logPath = file(QStringLiteral("fw.log"));
        virel::saveMainSettingsFile(file(QStringLiteral("vl.ini")), settings);
        {
            Database empty = Database::open(
                file(QStringLiteral("empty.mdb")), Database::OpenMode::CreateIfMissing);
            virel::createSchema(empty);
        }
        makeWorkingDatabase(file(QStringLiteral("base.mdb")), records, seed);
        m_start = readFile(file(QStringLiteral("base.mdb")));
    }

    QString file(const QString& name) const { return QDir(m_folder).filePath(name); }
    const QByteArray& start() const { return m_start; }

    // Everything but the installation goes; base.mdb is the start state again.
    void restart() const
    {
        for (const QString& name : otherFiles())
            QFile::remove(file(name));
        writeFile(file(QStringLiteral("base.mdb")), m_start);
    }

    QStringList otherFiles() const
    {
        QStringList names = QDir(m_folder).entryList(QDir::Files | QDir::Hidden);
        for (const QString& name : kInstallation)
            if (name != QStringLiteral("base.mdb"))
                names.removeAll(name);
        names.removeAll(QStringLiteral("base.mdb"));
        return names;
    }

    // Killed `killAfterMs` after the start, or dead at `crashAt`; never killed when
    // both are unset. With `reports`, a report reads from before the start on.
    RunEnd run(
        int killAfterMs = -1, const QByteArray& crashAt = {}, ReportLoop* reports = nullptr) const
    {
        QProcess process;
        process.setProcessEnvironment(virel::test::commandEnvironment(crashAt));
        if (reports)
            reports->keepReading();
        process.start(file(QStringLiteral("virel-traffic")), kArchiveArguments);
        if (!process.waitForStarted(kRunTimeoutMs))
            harnessFailure(QStringLiteral("cannot start the program: ") + process.errorString());
        RunEnd end;
        if (!reports) {
            if (killAfterMs >= 0 && !process.waitForFinished(killAfterMs))
                process.kill();
        } else {
            // Looked at every few milliseconds, so the next report starts as soon as
            // one ends and one is reading at the moment of the kill.
            QElapsedTimer clock;
            clock.start();
            while (!process.waitForFinished(kPollMs)) {
                if (killAfterMs >= 0 && clock.elapsed() >= killAfterMs) {
                    end.reportRunning = reports->isReading();
                    process.kill();
                    break;
                }
                if (clock.elapsed() > kRunTimeoutMs)
                    harnessFailure(QStringLiteral("the archive did not end"));
                reports->keepReading();
            }
            if (process.state() == QProcess::NotRunning && !end.reportRunning)
                end.reportRunning = reports->isReading();
        }
        if (process.state() != QProcess::NotRunning && !process.waitForFinished(kRunTimeoutMs))
            harnessFailure(QStringLiteral("the archive did not end"));
        if (reports)
            reports->finish();
        end.killed = process.exitStatus() == QProcess::CrashExit;
        end.exitCode = process.exitCode();
        end.err = process.readAllStandardError();
        return end;
    }

    // The report of the ten days as base.mdb holds them now.
    QByteArray report() const
    {
        QProcess process;
        process.setProcessEnvironment(virel::test::commandEnvironment());
        process.start(file(QStringLiteral("virel-traffic")), kReportArguments);
        if (!process.waitForFinished(kRunTimeoutMs) || process.exitCode() != kExitDone)
            harnessFailure(QStringLiteral("a report failed: ")
                + QString::fromUtf8(process.readAllStandardError()));
        return process.readAllStandardOutput();
    }

private:
    QString m_folder;
    QByteArray m_start;
};

struct Figures {
    int trials = 0;
    int kills = 0;
    int crashPointKills = 0;
    int endedBeforeTheKill = 0;
    int killedWithBaseUnchanged = 0;
    int killedAfterReplacing = 0;
    // What the killed runs left, counted before the clean run.
    int killsLeavingABackup = 0;
    int killsLeavingASuperJournal = 0;
    int killsLeavingOtherFiles = 0;
    // After the clean run.
    int failedReruns = 0;
    int trialsWithLeftovers = 0;
    int leftoverFiles = 0;
    int startBackupMissing = 0;
    qint64 lost = 0;
    qint64 doubled = 0;
    int integrityFailures = 0;
    // The trials in which a report read beside the killed runs.
    int readerTrials = 0;
    int readerKills = 0;
    int killsWhileAReportRan = 0;
    int runsRefusedForAReader = 0;
    int runsBusyForAReader = 0;
    int runsFailedOtherwise = 0;
    int notWholeAfterAKill = 0;
    ReportEnds reports;
    std::vector<QString> failures;

    void fail(const QString& what)
    {
        if (int(failures.size()) < kFailuresShown)
            failures.push_back(what);
    }

    void merge(const Figures& other)
    {
        trials += other.trials;
        kills += other.kills;
        crashPointKills += other.crashPointKills;
        endedBeforeTheKill += other.endedBeforeTheKill;
        killedWithBaseUnchanged += other.killedWithBaseUnchanged;
        killedAfterReplacing += other.killedAfterReplacing;
        killsLeavingABackup += other.killsLeavingABackup;
        killsLeavingASuperJournal += other.killsLeavingASuperJournal;
        killsLeavingOtherFiles += other.killsLeavingOtherFiles;
        failedReruns += other.failedReruns;
        trialsWithLeftovers += other.trialsWithLeftovers;
        leftoverFiles += other.leftoverFiles;
        startBackupMissing += other.startBackupMissing;
        lost += other.lost;
        doubled += other.doubled;
        integrityFailures += other.integrityFailures;
        readerTrials += other.readerTrials;
        readerKills += other.readerKills;
        killsWhileAReportRan += other.killsWhileAReportRan;
        runsRefusedForAReader += other.runsRefusedForAReader;
        runsBusyForAReader += other.runsBusyForAReader;
        runsFailedOtherwise += other.runsFailedOtherwise;
        notWholeAfterAKill += other.notWholeAfterAKill;
        reports.run += other.reports.run;
        reports.done += other.reports.done;
        reports.busy += other.reports.busy;
        reports.failed += other.reports.failed;
        reports.neither += other.reports.neither;
        for (const QString& failure : other.failures)
            fail(failure);
        for (const QString& failure : other.reports.failures)
            fail(failure);
    }
};

// Records in `from` that `to` lacks, counting repeats: both lists sorted.
qint64 missingFrom(const QStringList& from, const QStringList& to)
{
    qint64 missing = 0;
    qsizetype j = 0;
    for (const QString& record : from) {
        while (j < to.size() && to[j] < record)
            ++j;
        if (j < to.size() && to[j] == record)
            ++j;
        else
            ++missing;
    }
    return missing;
}

struct Options {
    int kills = 200;
    int records = 100'000;
    std::uint64_t seed = 1;
    QString dir;
    int jobs = 1;
    QString program = QStringLiteral(VIREL_EXECUTABLE);
};

Options parseOptions(int argc, char* argv[])
{
    Options options;
    virel::bench::BenchOptions("bench_archivecrash [--kills N] [--records N] [--seed S] "
                               "[--dir FOLDER] [--jobs J] [--program FILE]")
        .add("--kills", options.kills, 1)
        .add("--records", options.records, 1000)
        .add("--seed", options.seed)
        .add("--dir", options.dir)
        .add("--jobs", options.jobs, 1)
        .add("--program", options.program)
        .parse(argc, argv);
    return options;
}

// The two reports a report reading beside the runs may print: of the database before
// archiving and of the archived one.
struct Reports {
    QByteArray before;
    QByteArray archived;
};

void runTrial(const ArchiveApp& app, const QStringList& expected, const Reports& references,
    int cleanMs, std::mt19937_64& random, Figures& figures)
{
    app.restart();
    ++figures.trials;
    std::uniform_int_distribution<int> moment(0, cleanMs);
    const int kills = 1 + int(random() % kMostKillsInARow);
    std::optional<ReportLoop> reports;
    if (random() % kReaderTrialEvery == 0) {
        ++figures.readerTrials;
        reports.emplace(app.file(QStringLiteral("virel-traffic")), references.before,
            references.archived, figures.reports);
    }
    ReportLoop* reader = reports ? &*reports : nullptr;
    // Every run that put its database in place leaves one backup, of what it replaced.
    int replacements = 0;
    for (int kill = 0; kill < kills; ++kill) {
        const std::uint64_t before = fileIdentity(app.file(QStringLiteral("base.mdb")));
        const QStringList filesBefore = app.otherFiles();
        RunEnd end;
        if (random() % kCrashPointEvery == 0) {
            end = app.run(-1, kCrashPoints[random() % kCrashPoints.size()], reader);
            ++figures.crashPointKills;
        } else {
            end = app.run(moment(random), {}, reader);
        }
        ++figures.kills;
        const bool replaced = fileIdentity(app.file(QStringLiteral("base.mdb"))) != before;
        replacements += replaced ? 1 : 0;
        if (reader) {
            // Whole at once, before the next run: the report that read at the kill has
            // ended by now (a report opening it does what this does).
            const QString integrity = integrityOf(app.file(QStringLiteral("base.mdb")));
            if (integrity != QStringLiteral("ok")) {
                ++figures.notWholeAfterAKill;
                figures.fail(QStringLiteral("base.mdb after a kill beside a report: ") + integrity);
            }
            if (end.killed) {
                ++figures.readerKills;
                figures.killsWhileAReportRan += end.reportRunning ? 1 : 0;
            } else if (end.exitCode != 0) {
                const QString said = QString::fromUtf8(end.err).trimmed();
                if (said.contains(QStringLiteral("open in another program"))) {
                    ++figures.runsRefusedForAReader;
                } else if (end.exitCode == kExitFolderBusy) {
                    ++figures.runsBusyForAReader;
                } else {
                    ++figures.runsFailedOtherwise;
                    figures.fail(QStringLiteral("a run beside a report ended with %1: %2")
                                     .arg(end.exitCode)
                                     .arg(said));
                }
            }
        }
        if (!end.killed) {
            ++figures.endedBeforeTheKill;
            continue;
        }
        ++(replaced ? figures.killedAfterReplacing : figures.killedWithBaseUnchanged);
        bool backup = false;
        bool superJournal = false;
        bool other = false;
        for (const QString& name : app.otherFiles()) {
            if (filesBefore.contains(name))
                continue;
            if (isBackupName(name))
                backup = backup || !replaced;
            else if (name.contains(QStringLiteral("-mj")))
                superJournal = true;
            else
                other = true;
        }
        figures.killsLeavingABackup += backup ? 1 : 0;
        figures.killsLeavingASuperJournal += superJournal ? 1 : 0;
        figures.killsLeavingOtherFiles += other ? 1 : 0;
    }

    const RunEnd clean = app.run();
    ++replacements;
    if (clean.killed || clean.exitCode != 0) {
        ++figures.failedReruns;
        figures.fail(QStringLiteral("the clean run ended with %1: %2")
                         .arg(clean.exitCode)
                         .arg(QString::fromUtf8(clean.err).trimmed()));
        return;
    }
    const QString integrity = integrityOf(app.file(QStringLiteral("base.mdb")));
    if (integrity != QStringLiteral("ok")) {
        ++figures.integrityFailures;
        figures.fail(QStringLiteral("base.mdb: ") + integrity);
        return;
    }
    const QStringList stored = recordsOf(app.file(QStringLiteral("base.mdb")));
    const qint64 lost = missingFrom(expected, stored);
    const qint64 doubled = missingFrom(stored, expected);
    figures.lost += lost;
    figures.doubled += doubled;
    if (lost + doubled > 0)
        figures.fail(QStringLiteral("%1 records lost, %2 stored twice").arg(lost).arg(doubled));

    QStringList backups;
    QStringList leftovers;
    for (const QString& name : app.otherFiles())
        (isBackupName(name) ? backups : leftovers) << name;
    const bool startKept = std::any_of(backups.begin(), backups.end(),
        [&](const QString& name) { return isCopyOf(readFile(app.file(name)), app.start()); });
    figures.startBackupMissing += startKept ? 0 : 1;
    const int surplus = std::max(0, int(backups.size()) - replacements);
    figures.leftoverFiles += int(leftovers.size()) + surplus;
    if (surplus > 0)
        leftovers << QStringLiteral("%1 backups for %2 replacements")
                         .arg(backups.size())
                         .arg(replacements);
    if (!leftovers.isEmpty() || !startKept) {
        ++figures.trialsWithLeftovers;
        figures.fail(QStringLiteral("left over after %1 kills: %2%3")
                         .arg(kills)
                         .arg(leftovers.join(QStringLiteral(", ")))
                         .arg(startKept ? QString() : QStringLiteral(" (no backup of the start)")));
    }
}

void runWorker(const Options& options, int worker, int trials, const QString& parent,
    Figures& figures, int& cleanMs, int& reportMs, std::mutex& lock)
{
    const ArchiveApp app(parent + QStringLiteral("/app%1").arg(worker), options.program,
        options.records, options.seed + std::uint64_t(worker));
    // The expected records, and how long a clean run takes: the shortest of three, so
    // the first one's cold start does not count.
    int clean = kRunTimeoutMs;
    QStringList expected;
    Reports references;
    int report = kRunTimeoutMs;
    for (int run = 0; run < 3; ++run) {
        app.restart();
        QElapsedTimer reportTimer;
        reportTimer.start();
        references.before = app.report();
        report = std::min(report, int(reportTimer.elapsed()));
        QElapsedTimer timer;
        timer.start();
        const RunEnd end = app.run();
        clean = std::min(clean, int(timer.elapsed()));
        if (end.killed || end.exitCode != 0)
            harnessFailure(QStringLiteral("a clean archive failed: ") + QString::fromUtf8(end.err));
        expected = recordsOf(app.file(QStringLiteral("base.mdb")));
        references.archived = app.report();
    }
    std::mt19937_64 random(options.seed * 7919 + std::uint64_t(worker));
    Figures mine;
    for (int trial = 1; trial <= trials; ++trial) {
        runTrial(app, expected, references, clean, random, mine);
        if (worker == 0 && trial % 25 == 0)
            std::fprintf(stderr, "worker 0: %d of %d trials\n", trial, trials);
    }
    const std::lock_guard<std::mutex> guard(lock);
    cleanMs = std::max(cleanMs, clean);
    reportMs = std::max(reportMs, report);
    figures.merge(mine);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const Options options = parseOptions(argc, argv);
    QTemporaryDir scratch(
        virel::bench::scratchTemplate(options.dir, QStringLiteral("virel-archivecrash")));
    if (!scratch.isValid()) {
        std::fprintf(stderr, "bench_archivecrash: no scratch folder\n");
        return 1;
    }

    QElapsedTimer wall;
    wall.start();
    Figures figures;
    int cleanMs = 0;
    int reportMs = 0;
    std::mutex lock;
    if (!virel::bench::runWorkers(
            "bench_archivecrash", options.kills, options.jobs, [&](int worker, int trials) {
                runWorker(
                    options, worker, trials, scratch.path(), figures, cleanMs, reportMs, lock);
            }))
        return 1;

    const auto print = [](const char* what, qint64 value) {
        std::printf("%-52s %10lld\n", what, static_cast<long long>(value));
    };
    std::printf("%d records over %d days, %d pairs; seed %llu, %d jobs\n", options.records, kDays,
        kPairs, static_cast<unsigned long long>(options.seed), options.jobs);
    print("clean archive (ms)", cleanMs);
    print("report of the start state (ms)", reportMs);
    print("trials", figures.trials);
    print("kills", figures.kills);
    print("  of them at a crash point", figures.crashPointKills);
    print("  run had ended before the kill", figures.endedBeforeTheKill);
    print("  killed with base.mdb unchanged", figures.killedWithBaseUnchanged);
    print("  killed after base.mdb was replaced", figures.killedAfterReplacing);
    print("kills that left a full backup of an unchanged base", figures.killsLeavingABackup);
    print("kills that left a super-journal", figures.killsLeavingASuperJournal);
    print("kills that left other files", figures.killsLeavingOtherFiles);
    print("clean runs that failed", figures.failedReruns);
    print("leftovers after the clean run (files)", figures.leftoverFiles);
    print("  in trials", figures.trialsWithLeftovers);
    print("backup of the start state missing", figures.startBackupMissing);
    print("lost records", figures.lost);
    print("doubled records", figures.doubled);
    print("integrity failures", figures.integrityFailures);
    print("trials with a --report reading beside the runs", figures.readerTrials);
    print("  kills in them", figures.readerKills);
    print("  of them while a report ran", figures.killsWhileAReportRan);
    print("  runs that kept base.mdb, a report having it open", figures.runsRefusedForAReader);
    print("  runs that found base.mdb busy and exited 3", figures.runsBusyForAReader);
    print("  runs that failed otherwise", figures.runsFailedOtherwise);
    print("  base.mdb not whole right after a run", figures.notWholeAfterAKill);
    print("reports run", figures.reports.run);
    print("  exited 0 with the old or the archived report", figures.reports.done);
    print("  exited 3, the database busy", figures.reports.busy);
    print("  printed neither report", figures.reports.neither);
    print("  ended otherwise", figures.reports.failed);
    std::printf("%-52s %10.1f\n", "wall time (s)", double(wall.elapsed()) / 1000);
    for (const QString& failure : figures.failures)
        std::printf("failed: %s\n", qPrintable(failure));
    const bool clean = figures.failedReruns == 0 && figures.leftoverFiles == 0
        && figures.trialsWithLeftovers == 0 && figures.startBackupMissing == 0 && figures.lost == 0
        && figures.doubled == 0 && figures.integrityFailures == 0 && figures.notWholeAfterAKill == 0
        && figures.reports.neither == 0 && figures.reports.failed == 0;
    return clean ? 0 : 1;
}
