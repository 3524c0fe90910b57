#include "core/AppFolder.h"
#include "shell/CommandImport.h"
#include "shell/QtPlatform.h"
#include "shell/VirelView.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

void printHelp()
{
    QTextStream out(stdout);
    out << QStringLiteral(
        "Usage: virel-traffic [--import | --help]\n"
        "\n"
        "Without options the traffic counter opens its main window.\n"
        "\n"
        "  --import  Import the new lines of the firewall log into base.mdb without a window\n"
        "            (for cron or a systemd timer). Works on vl.ini and base.mdb in the\n"
        "            executable's folder, prints \"Добавлено записей N\" and exits 0; on any\n"
        "            failure it prints one line on standard error, appends nothing and exits\n"
        "            non-zero (1 failed, 2 no log file chosen yet, 3 folder in use).\n"
        "            It refuses while the main window is open, and the window refuses to\n"
        "            start while an import runs, since both rewrite vl.ini.\n"
        "  --help    Show this text.\n");
}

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

int runImport(int argc, char* argv[])
{
    useParentConsole();
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    return virel::runCommandImport(
        virel::AppFolder(QCoreApplication::applicationDirPath()), out, err);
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
    if (argc == 2 && std::strcmp(argv[1], "--import") == 0)
        return runImport(argc, argv);
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        useParentConsole();
        printHelp();
        return 0;
    }
    if (argc > 1) {
        std::fprintf(stderr, "virel-traffic: unknown option %s (see --help)\n", argv[1]);
        return 2;
    }
    return runWindow(argc, argv);
}
