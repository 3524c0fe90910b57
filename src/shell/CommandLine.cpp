#include "shell/CommandLine.h"

#include "archive/ArchiveDay.h"

#include <array>

namespace virel {
namespace {

// Every option, with the number of values that follow it.
struct Option {
    const char* name;
    CommandMode mode;
    int values;
};

constexpr std::array kOptions = {
    Option { "--import", CommandMode::Import, 0 },
    Option { "--archive", CommandMode::Archive, 2 },
    Option { "--help", CommandMode::Help, 0 },
    Option { "-h", CommandMode::Help, 0 },
};

CommandLine invalid(const QString& error)
{
    CommandLine command;
    command.mode = CommandMode::Invalid;
    command.error = error;
    return command;
}

} // namespace

CommandLine parseCommandLine(const QStringList& arguments)
{
    if (arguments.isEmpty())
        return {};
    const QString& name = arguments.first();
    const Option* option = nullptr;
    for (const Option& known : kOptions)
        if (name == QLatin1String(known.name))
            option = &known;
    if (!option)
        return invalid(QStringLiteral("unknown option %1").arg(name));
    const QStringList values = arguments.mid(1);
    if (option->values == 0 && !values.isEmpty())
        return invalid(
            QStringLiteral("one option at a time, not \"%1\"").arg(arguments.join(u' ')));
    if (values.size() != option->values)
        return invalid(QStringLiteral("%1 takes %2 values, not \"%3\"")
                           .arg(name)
                           .arg(option->values)
                           .arg(arguments.join(u' ')));

    CommandLine command;
    command.mode = option->mode;
    if (command.mode == CommandMode::Archive) {
        const std::optional<QDate> from = readArchiveDay(values[0]);
        const std::optional<QDate> to = readArchiveDay(values[1]);
        if (!from || !to)
            return invalid(
                QStringLiteral("%1 is not a date dd.mm.yyyy").arg(!from ? values[0] : values[1]));
        command.archiveFrom = *from;
        command.archiveTo = *to;
    }
    return command;
}

QString usageText()
{
    return QStringLiteral(
        "Usage: virel-traffic [--import | --archive FROM TO | --help]\n"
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
        "  --archive FROM TO\n"
        "            Archive base.mdb as \"Архивация базы\" does, without a window: the days\n"
        "            from FROM up to the day before TO (dates as dd.mm.yyyy) become one\n"
        "            summary record per day and address pair, the records from TO on are\n"
        "            kept, those before FROM stay only in the backup, a copy of the old\n"
        "            base.mdb named after today (dd.mm.yyyy.mdb, or dd.mm.yyyy_2.mdb and so\n"
        "            on when that exists). Prints every progress entry as a line and exits\n"
        "            0 when the new base.mdb is in place; on a failure base.mdb stays as it\n"
        "            was, one line goes to standard error and the exit code is as for\n"
        "            --import.\n"
        "  --help    Show this text.\n");
}

} // namespace virel
