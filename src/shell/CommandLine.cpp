#include "shell/CommandLine.h"

namespace virel {

CommandLine parseCommandLine(const QStringList& arguments)
{
    if (arguments.isEmpty())
        return { CommandMode::Window, {} };
    if (arguments.size() > 1)
        return { CommandMode::Invalid,
            QStringLiteral("one option at a time, not \"%1\"").arg(arguments.join(u' ')) };
    const QString& option = arguments.first();
    if (option == QLatin1String("--import"))
        return { CommandMode::Import, {} };
    if (option == QLatin1String("--names"))
        return { CommandMode::Names, {} };
    if (option == QLatin1String("--help") || option == QLatin1String("-h"))
        return { CommandMode::Help, {} };
    return { CommandMode::Invalid, QStringLiteral("unknown option %1").arg(option) };
}

QString usageText()
{
    return QStringLiteral(
        "Usage: virel-traffic [--import | --names | --help]\n"
        "\n"
        "Without options the traffic counter opens its main window.\n"
        "\n"
        "  --import  Import the new lines of the firewall log into base.mdb without a window\n"
        "            (for cron or a systemd timer). Works on vl.ini and base.mdb in the\n"
        "            executable's folder, prints \"Добавлено записей N\" with the number of\n"
        "            records added and exits 0; on a failure it prints one line on standard\n"
        "            error, adds nothing and exits non-zero (1 failed, 2 no log file chosen\n"
        "            yet, 3 folder in use or its lock file cannot be made, 4 bad arguments).\n"
        "            It refuses while the main window is open, and the window refuses to\n"
        "            start while an import runs, since both rewrite vl.ini.\n"
        "  --names   Look the addresses of the traffic up by reverse DNS, add the names found\n"
        "            to the address-name pairs, then write the names into the traffic records\n"
        "            in place of their addresses, as the buttons of the \"Имена IP\" window\n"
        "            do. Prints one line for each of the two lookup passes with the pairs it\n"
        "            added and one with the pairs whose address it replaced, and exits 0; a\n"
        "            failure is one line on standard error and exit code 1, and what was\n"
        "            stored before it stays. Exit codes 2 to 4 as for --import.\n"
        "  --help    Show this text.\n");
}

} // namespace virel
