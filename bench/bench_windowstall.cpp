// Whether the main window keeps answering while "Read LOG" takes in a large log and
// while the grid is refreshed over the records it stored.
//
// The benchmark writes a generated log of N lines, starts the main window on it under
// Qt's offscreen platform, presses "Read LOG" and lets the window's event loop run
// until the import and the refresh that follows it have ended, with a timer that
// records the loop's longest stall (EventLoopStall); then it presses "Применить" over
// the N records. As the bare reference it imports the same log into a fresh database on
// its own thread, with no window and no job around it. It prints, for each, the job's
// duration, the reference's, their ratio and the longest stall (target: under 100 ms).
//
//   QT_QPA_PLATFORM=offscreen bench_windowstall [--lines N] [--dir FOLDER]
#include "BenchOptions.h"
#include "BenchTiming.h"
#include "EventLoopStall.h"
#include "GeneratedLogFile.h"
#include "ScriptedPlatform.h"
#include "core/MainSettings.h"
#include "logimport/ImportRun.h"
#include "shell/VirelView.h"
#include "store/Database.h"
#include "store/Schema.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <string>

namespace {

using virel::bench::secondsSince;
using Clock = virel::bench::Clock;

struct Measured {
    double seconds = 0;
    qint64 worstStallMs = 0;
};

// Presses the button and turns the event loop until the window's jobs have ended.
Measured pressAndWait(virel::VirelView& view, const char* button)
{
    virel::bench::EventLoopStall stall;
    const auto start = Clock::now();
    stall.start();
    QTest::mouseClick(view.findChild<QPushButton*>(QString::fromLatin1(button)), Qt::LeftButton);
    while (!view.session().isIdle())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    Measured measured;
    measured.worstStallMs = stall.stop();
    measured.seconds = secondsSince(start);
    return measured;
}

} // namespace

int main(int argc, char* argv[])
{
    std::size_t lines = 2'000'000;
    QString folder;
    virel::bench::BenchOptions("bench_windowstall [--lines N] [--dir FOLDER]")
        .add("--lines", lines)
        .add("--dir", folder)
        .parse(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir scratch(virel::bench::scratchTemplate(folder));
    const QString logPath = scratch.filePath(QStringLiteral("fw.log"));
    const std::string firstLine = virel::bench::writeGeneratedLog(logPath, lines);
    virel::MainSettings settings;
    settings.resumeLine = QByteArray::fromStdString(firstLine);
    settings.logPath = logPath;
    // A period that holds every generated line, so the refresh reads them all.
    settings.filter.fromDate = QStringLiteral("01.01.2000");
    settings.filter.toDate = QStringLiteral("31.12.2037");
    virel::saveMainSettingsFile(scratch.filePath(QStringLiteral("vl.ini")), settings);

    virel::test::ScriptedPlatform platform;
    Measured import;
    Measured refresh;
    {
        virel::VirelView view(virel::AppFolder(scratch.path()), platform);
        if (view.startUp() != virel::VirelView::StartOutcome::Running) {
            std::fprintf(stderr, "the window did not start: %s\n",
                qPrintable(platform.messages.join(QStringLiteral("; "))));
            return 1;
        }
        view.show();
        while (!view.session().isIdle())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        import = pressAndWait(view, "Command1");
        refresh = pressAndWait(view, "Command2");
        view.close();
    }
    if (!platform.messages.isEmpty()) {
        std::fprintf(stderr, "the window said: %s\n",
            qPrintable(platform.messages.join(QStringLiteral("; "))));
        return 1;
    }

    // The same import with nothing around it.
    const QString bareFile = scratch.filePath(QStringLiteral("bare.mdb"));
    double bareSeconds = 0;
    {
        virel::Database database = virel::openWorkingDatabase(bareFile, QString());
        const auto start = Clock::now();
        virel::importLog(database, logPath, settings.resumeLine);
        bareSeconds = secondsSince(start);
    }

    std::printf("lines                        %zu\n", lines);
    std::printf("Read LOG in the window       %.2f s (import and its refresh), longest stall "
                "%lld ms\n",
        import.seconds, static_cast<long long>(import.worstStallMs));
    std::printf("bare import, no window       %.2f s, ratio %.2f\n", bareSeconds,
        import.seconds / bareSeconds);
    std::printf("Применить over the records   %.2f s, longest stall %lld ms\n", refresh.seconds,
        static_cast<long long>(refresh.worstStallMs));
    const bool answered = import.worstStallMs < 100 && refresh.worstStallMs < 100;
    std::printf("target: every stall under 100 ms: %s\n", answered ? "met" : "NOT met");
    return 0;
}
