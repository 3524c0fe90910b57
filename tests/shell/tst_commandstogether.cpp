// Reports and an import run at the same time as cron runs them: real child processes of
// the executable in one app folder. A report never waits an import out nor sees half
// of it; an import never fails because reports read; and when all have ended base.mdb
// stands alone and whole. Only exit codes and data are judged, never durations.
#include "CommandEnvironment.h"
#include "GeneratedLog.h"
#include "ImportApp.h"
#include "RecordKeys.h"
#include "StoredRecords.h"
#include "shell/CommandLine.h"

#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace virel::test;

namespace {

// What the import before the test has taken in, and what the import beside the reports
// then takes in: two million lines, as a busy firewall writes in a few weeks.
constexpr qint64 kHeadLines = 50'000;
constexpr qint64 kImportedBesideReports = 2'000'000;
// What the import beside reports that read the large database takes in.
constexpr qint64 kImportedAmongReaders = 300'000;
constexpr int kReports = 20;
// Reports that end at the same moment, and how many times they do: enough that two of
// them closing together, each seeing the other still open, is all but certain.
constexpr int kReportsEndingTogether = 12;
constexpr int kRoundsEndingTogether = 20;
// Reports that read the large database back to back: several at once, so that twenty
// of them stay within the test's time and one always reads while the import commits.
constexpr int kReportStreams = 5;
// Long enough for a report or an import on a slow, shared machine.
constexpr int kRunTimeoutMs = 300'000;

QString reportDay(const std::string& key)
{
    // A key begins with the record's date, "yyyy-MM-dd HH:mm:ss".
    const QDate day = QDate::fromString(QString::fromStdString(key.substr(0, 10)), Qt::ISODate);
    return day.toString(QStringLiteral("dd.MM.yyyy"));
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One `--report` run, its CSV on standard output written to a file (a pipe would fill
// up while the test waits on other processes), or its document written by --pdf.
struct ReportRun {
    std::unique_ptr<QProcess> process;
    QString output;
    bool pdf = false;
    int code = -1;
    QByteArray err;

    bool isRunning() const { return process && process->state() != QProcess::NotRunning; }
};

} // namespace

class TestCommandsTogether : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_app = std::make_unique<ImportApp>(m_dir.path(), QStringLiteral(VIREL_EXECUTABLE));
        m_log = std::make_unique<GeneratedLog>(m_app->logPath(), 15);
        m_log->append(kHeadLines);
        m_app->saveSettings({});
        QElapsedTimer clock;
        clock.start();
        const ImportExit head = m_app->run();
        m_headImportMs = clock.elapsed();
        QVERIFY2(head.isNormal(virel::ExitDone), qPrintable(head.describe()));
    }

    // Whichever of several reports closes base.mdb last removes its log and the log's
    // index, also when the others close at the same moment.
    void reportsEndingTogether()
    {
        const QString database = m_app->folder().databaseFile();
        const QStringList oneDay { QStringLiteral("--report"), reportDay(m_log->keys().front()),
            reportDay(m_log->keys().front()) };
        for (int round = 0; round < kRoundsEndingTogether; ++round) {
            std::vector<ReportRun> reports;
            for (int i = 0; i < kReportsEndingTogether; ++i)
                reports.push_back(startReport(oneDay, i, false));
            for (ReportRun& report : reports) {
                finishReport(report);
                QVERIFY2(report.code == virel::ExitDone, report.err.constData());
            }
            for (const char* beside : { "-wal", "-shm" })
                QVERIFY2(!QFile::exists(database + QLatin1String(beside)),
                    qPrintable(QStringLiteral("%1 left after round %2").arg(beside).arg(round)));
        }
    }

    // Reports started one after another over the whole length of a large import: each
    // sees the records either as they were before it or with all of it.
    void reportsDuringALargeImport()
    {
        m_log->append(kImportedBesideReports);
        const QStringList arguments = reportArguments();
        const QByteArray before = reportNow(arguments);

        // Spread over how long the import is likely to take, judged by the head's;
        // reports that start after it has ended only make the check weaker.
        const qint64 expectedMs = m_headImportMs * (kImportedBesideReports / kHeadLines);
        const qint64 spacingMs = std::clamp<qint64>(expectedMs / kReports, 20, 1000);
        QElapsedTimer clock;
        clock.start();
        const auto import = m_app->start();
        std::vector<ReportRun> reports;
        qint64 importMs = -1;
        for (int i = 0; i < kReports; ++i) {
            // The pause before each report, spent waiting for the import to end.
            if (importMs >= 0)
                QThread::msleep(ulong(spacingMs));
            else if (import->waitForFinished(int(spacingMs)))
                importMs = clock.elapsed();
            reports.push_back(startReport(arguments, i, i == kReports / 2));
        }
        const ImportExit imported = ImportApp::finish(*import);
        if (importMs < 0)
            importMs = clock.elapsed();
        finishAndCheck(reports, arguments, before, imported);
        if (QTest::currentTestFailed())
            return;
        qInfo("an import of %lld lines with %d reports beside it took %lld ms, reports started "
              "every %lld ms",
            kImportedBesideReports, kReports, importMs, spacingMs);
    }

    // Reports of the large database read back to back, several at a time, while an
    // import commits: the import neither fails nor waits for them to end.
    void importDuringReports()
    {
        m_log->append(kImportedAmongReaders);
        const QStringList arguments = reportArguments();
        const QByteArray before = reportNow(arguments);

        std::vector<ReportRun> reports;
        reports.reserve(kReports);
        std::vector<std::size_t> streams;
        for (int i = 0; i < kReportStreams; ++i) {
            streams.push_back(reports.size());
            reports.push_back(startReport(arguments, i, i == 0));
        }
        QElapsedTimer clock;
        clock.start();
        const auto import = m_app->start();
        std::unique_ptr<ImportExit> imported;
        qint64 importMs = 0;
        while (reports.size() < std::size_t(kReports) || !imported) {
            // Lets each process tell that it has ended.
            QTest::qWait(10);
            if (!imported && import->state() == QProcess::NotRunning) {
                importMs = clock.elapsed();
                imported = std::make_unique<ImportExit>(ImportApp::finish(*import));
            }
            for (std::size_t& current : streams) {
                ReportRun& report = reports[current];
                if (reports.size() < std::size_t(kReports) && !report.isRunning()) {
                    finishReport(report);
                    current = reports.size();
                    reports.push_back(startReport(arguments, int(current), false));
                }
            }
        }
        finishAndCheck(reports, arguments, before, *imported);
        if (QTest::currentTestFailed())
            return;
        qInfo("an import of %lld lines among %d reports of %lld records took %lld ms",
            kImportedAmongReaders, kReports, qint64(m_log->keys().size()), importMs);
    }

private:
    QString program() const { return m_app->folder().path() + QStringLiteral("/virel-traffic"); }

    // The report of every source address of the log for every day of it, so that each
    // record counts in it and a report that saw part of an import differs from both.
    QStringList reportArguments() const
    {
        QSet<QString> sources;
        for (const std::string& key : m_log->keys()) {
            const std::size_t start = key.find('|') + 1;
            sources.insert(QString::fromStdString(key.substr(start, key.find('|', start) - start)));
        }
        QStringList users(sources.begin(), sources.end());
        users.sort();
        return { QStringLiteral("--report"), reportDay(m_log->keys().front()),
            reportDay(m_log->keys().back()), QStringLiteral("--users"),
            users.join(QLatin1Char(',')) };
    }

    ReportRun startReport(const QStringList& arguments, int index, bool pdf) const
    {
        ReportRun run;
        run.pdf = pdf;
        run.output = m_dir.filePath(QStringLiteral("report-%1.%2")
                                        .arg(index)
                                        .arg(pdf ? QStringLiteral("pdf") : QStringLiteral("csv")));
        QFile::remove(run.output);
        run.process = std::make_unique<QProcess>();
        // As cron runs it: no display.
        run.process->setProcessEnvironment(commandEnvironment());
        QStringList withOutput = arguments;
        if (pdf)
            withOutput << QStringLiteral("--pdf") << run.output;
        else
            run.process->setStandardOutputFile(run.output);
        run.process->start(program(), withOutput);
        return run;
    }

    // Waits for every report, then holds each to the report before the import or the
    // one after it, and the folder to the import's lines.
    void finishAndCheck(std::vector<ReportRun>& reports, const QStringList& arguments,
        const QByteArray& before, const ImportExit& imported) const
    {
        for (ReportRun& report : reports)
            finishReport(report);
        checkReports(reports, before, reportNow(arguments));
        if (QTest::currentTestFailed())
            return;
        checkFolder(imported);
    }

    static void finishReport(ReportRun& run)
    {
        if (run.code != -1 || !run.process)
            return;
        if (!run.process->waitForFinished(kRunTimeoutMs) && run.isRunning()) {
            run.process->kill();
            run.process->waitForFinished(kRunTimeoutMs);
        }
        run.code
            = run.process->exitStatus() == QProcess::NormalExit ? run.process->exitCode() : 1000;
        run.err = run.process->readAllStandardError();
        run.process.reset();
    }

    // A report with nothing else running, as the yardstick of the concurrent ones.
    QByteArray reportNow(const QStringList& arguments) const
    {
        ReportRun run = startReport(arguments, -1, false);
        finishReport(run);
        if (run.code != virel::ExitDone)
            qFatal("a report alone failed with %d: %s", run.code, run.err.constData());
        return readAll(run.output);
    }

    static void checkReports(
        const std::vector<ReportRun>& reports, const QByteArray& before, const QByteArray& after)
    {
        QVERIFY(before != after);
        int sawBefore = 0;
        int sawAfter = 0;
        for (const ReportRun& report : reports) {
            QVERIFY2(report.code == virel::ExitDone,
                qPrintable(QStringLiteral("report ended with %1: %2")
                               .arg(report.code)
                               .arg(QString::fromUtf8(report.err))));
            const QByteArray output = readAll(report.output);
            if (report.pdf) {
                QVERIFY2(output.startsWith("%PDF-"), qPrintable(report.output));
                continue;
            }
            QVERIFY2(output == before || output == after,
                qPrintable(QStringLiteral("%1 is neither the report before the import nor the "
                                          "one after it")
                               .arg(report.output)));
            ++(output == before ? sawBefore : sawAfter);
        }
        qInfo(
            "%d reports saw the records before the import, %d those after it", sawBefore, sawAfter);
    }

    // Once every process has ended: the import took each line in once, and base.mdb
    // stands whole on its own, with no log or index left beside it.
    void checkFolder(const ImportExit& imported) const
    {
        QVERIFY2(imported.isNormal(virel::ExitDone), qPrintable(imported.describe()));
        const QString database = m_app->folder().databaseFile();
        for (const char* beside : { "-wal", "-shm", "-journal" })
            QVERIFY2(!QFile::exists(database + QLatin1String(beside)), beside);
        QCOMPARE(integrityOf(database), QStringLiteral("ok"));
        const KeyTally tally = tallyKeys(m_log->keys(), storedRecordKeys(database));
        QVERIFY2(tally.isExact(), qPrintable(tally.describe()));
        QCOMPARE(m_app->savedResumeLine(), m_log->lastLine());
    }

    QTemporaryDir m_dir;
    std::unique_ptr<ImportApp> m_app;
    std::unique_ptr<GeneratedLog> m_log;
    qint64 m_headImportMs = 0;
};

QTEST_GUILESS_MAIN(TestCommandsTogether)
#include "tst_commandstogether.moc"
