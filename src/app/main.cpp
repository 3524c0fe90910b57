#include "core/AppFolder.h"
#include "core/AppFolderChoice.h"
#include "shell/CommandLine.h"
#include "shell/CommandRunner.h"
#include "shell/ConsolePlatform.h"
#include "shell/QtPlatform.h"
#include "shell/QtRussian.h"
#include "shell/VirelView.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

namespace {

// Without a display Qt would abort with a message about its platform plugin; say
// plainly what to do instead.
bool displayAvailable()
{
#if defined(Q_OS_LINUX)
    return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY")
        || std::getenv("QT_QPA_PLATFORM");
#else
    return true;
#endif
}

// A window program on Windows has no console of its own: when its output is not
// redirected, write to the console it was started from.
void useParentConsole()
{
#ifdef Q_OS_WIN
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if ((out == nullptr || out == INVALID_HANDLE_VALUE) && AttachConsole(ATTACH_PARENT_PROCESS)) {
        FILE* reopened = nullptr;
        freopen_s(&reopened, "CONOUT$", "w", stdout);
        freopen_s(&reopened, "CONOUT$", "w", stderr);
        SetConsoleOutputCP(CP_UTF8);
    }
#endif
}

void keepQtErrorsOnly(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "virel-traffic: %s\n", message.toLocal8Bit().constData());
}

// CSV keeps its CR LF: the C library must not turn every LF into another CR LF.
void writeStdoutAsBytes()
{
#ifdef Q_OS_WIN
    _setmode(_fileno(stdout), _O_BINARY);
#endif
}

// The app folder of this run, made and filled from the installed templates when it is
// not the program's own; empty after telling `platform`'s user why it cannot be used.
std::optional<virel::AppFolderChoice> readyAppFolder(
    const virel::CommandLine& command, virel::Platform& platform)
{
    const virel::AppFolderChoice choice
        = virel::chooseAppFolder(virel::currentAppFolderInputs(command.folder));
    if (choice.source == virel::AppFolderSource::Portable)
        return choice;
    const QString problem = virel::prepareAppFolder(
        choice.path, virel::installedTemplatesDir(QCoreApplication::applicationDirPath()));
    if (problem.isEmpty())
        return choice;
    platform.showMessage(problem);
    return std::nullopt;
}

int runWithoutWindow(const virel::CommandLine& command, int argc, char* argv[])
{
    useParentConsole();
    std::unique_ptr<QCoreApplication> app;
    if (command.mode == virel::CommandMode::Report && command.report.drawsPictures()) {
        // The sheets and the chart are drawn in fonts, but cron has no display to show one.
        if (!displayAvailable())
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // Qt's own remarks on such a bare session would break the one-line-per-event
        // output that cron mails; only its errors are kept.
        qInstallMessageHandler(keepQtErrorsOnly);
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    if (command.mode == virel::CommandMode::Report)
        writeStdoutAsBytes();
    QTextStream out(stdout);
    QTextStream err(stderr);
    virel::ConsolePlatform console(err);
    const std::optional<virel::AppFolderChoice> folder = readyAppFolder(command, console);
    if (!folder)
        return virel::ExitFailed;
    return virel::runCommand(command, virel::AppFolder(folder->path), out, err);
}

int runWindow(const virel::CommandLine& command, int argc, char* argv[])
{
    if (!displayAvailable()) {
        std::fputs("virel-traffic needs a graphical display; without one, start it as "
                   "xvfb-run ./run.sh\n",
            stderr);
        return 1;
    }
    QApplication app(argc, argv);
    virel::installQtRussian(app);
    virel::QtPlatform platform;
    const std::optional<virel::AppFolderChoice> folder = readyAppFolder(command, platform);
    if (!folder)
        return 1;
    virel::VirelView view(virel::AppFolder(folder->path), platform);
    if (view.startUp() == virel::VirelView::StartOutcome::Quit)
        return 0;
    // Which folder's data the window shows, until the first progress text takes the title.
    view.setWindowTitle(QStringLiteral("%1 — %2").arg(view.windowTitle(), folder->path));
    // Centred at its designed size, so that restoring it from maximised looks right.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        view.move(screen->availableGeometry().center() - view.rect().center());
    view.showMaximized();
    return app.exec();
}

} // namespace

int main(int argc, char* argv[])
{
#ifdef SIGXFSZ
    // A write past the file-size limit (ulimit -f) would end the process without a word;
    // ignored, the write fails and the command says which file it could not write.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const virel::CommandLine command = virel::parseCommandLine(arguments);
    switch (command.mode) {
    case virel::CommandMode::Window:
        return runWindow(command, argc, argv);
    case virel::CommandMode::Help: {
        useParentConsole();
        // The folder is named, not made: asking for help changes nothing.
        const QCoreApplication app(argc, argv);
        QTextStream(stdout) << virel::usageText(virel::describeAppFolder(
            virel::chooseAppFolder(virel::currentAppFolderInputs(command.folder))));
        return virel::ExitDone;
    }
    case virel::CommandMode::Version:
        useParentConsole();
        QTextStream(stdout) << virel::versionText();
        return virel::ExitDone;
    case virel::CommandMode::Invalid:
        useParentConsole();
        QTextStream(stderr)
            << QStringLiteral("virel-traffic: %1 (see --help)\n").arg(command.error);
        return virel::ExitUsage;
    default:
        return runWithoutWindow(command, argc, argv);
    }
}
