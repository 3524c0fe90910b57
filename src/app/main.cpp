#include "core/AppFolder.h"
#include "shell/CommandLine.h"
#include "shell/CommandRunner.h"
#include "shell/QtPlatform.h"
#include "shell/VirelView.h"

#include <QApplication>
#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>

#ifdef Q_OS_WIN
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

int runWithoutWindow(const virel::CommandLine& command, int argc, char* argv[])
{
    useParentConsole();
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    return virel::runCommand(
        command, virel::AppFolder(QCoreApplication::applicationDirPath()), out, err);
}

int runWindow(int argc, char* argv[])
{
    if (!displayAvailable()) {
        std::fputs("virel-traffic needs a graphical display; without one, start it as "
                   "xvfb-run ./run.sh\n",
            stderr);
        return 1;
    }
    QApplication app(argc, argv);
    virel::QtPlatform platform;
    virel::VirelView view(virel::AppFolder(QCoreApplication::applicationDirPath()), platform);
    if (view.startUp() == virel::VirelView::StartOutcome::Quit)
        return 0;
    view.showMaximized();
    return app.exec();
}

} // namespace

int main(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const virel::CommandLine command = virel::parseCommandLine(arguments);
    switch (command.mode) {
    case virel::CommandMode::Window:
        return runWindow(argc, argv);
    case virel::CommandMode::Help: {
        useParentConsole();
        QTextStream(stdout) << virel::usageText();
        return virel::ExitDone;
    }
    case virel::CommandMode::Invalid:
        useParentConsole();
        QTextStream(stderr)
            << QStringLiteral("virel-traffic: %1 (see --help)\n").arg(command.error);
        return virel::ExitUsage;
    default:
        return runWithoutWindow(command, argc, argv);
    }
}
