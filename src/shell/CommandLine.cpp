/*
 * Turns the program's arguments into one CommandLine value and holds the version and help texts.
 * parseCommandLine first takes --folder and its value out, then parseMode chooses the mode by the
 * first argument left and hands --report and --archive what follows it. The first fault met ends
 * the parse and comes back as mode Invalid with its reason, so a caller has to look at the mode
 * before the other fields.
 */
#include "shell/CommandLine.h"

#include "core/DayText.h"
#include "core/MessageQuote.h"
#include "reports/ReportChartPicture.h"
#include "reports/ReportKind.h"
#include "shell/CsvFields.h"

#include "shell/VersionInfo.h"

#include <QRegularExpression>

namespace virel {
namespace {

// A day on the command line is exactly day.month.year with a four-digit year: a
// script's typo ("26.6.6", "26.06.2006.99") is refused rather than read as the date
// boxes of the windows would read it.
std::optional<QDate> readCommandLineDay(const QString& text)
{
    // Static, so the expression is built at the first call only. anchoredPattern makes it cover
    // the whole text; without it "26.06.2006.99" would match by its first part.
    static const QRegularExpression form(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{1,2}\\.[0-9]{1,2}\\.[0-9]{4}")));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    // The form lets "45.13.2006" through, since it counts digits and not their worth; what becomes
    // of such a day is up to readDayText.
    return readDayText(text);
}

// Builds each refusal of this parser. Callers return the result at once, so option values gathered
// before the fault are dropped with the unfinished command.
CommandLine invalid(const QString& why)
{
    return { CommandMode::Invalid, why, {}, {}, {} };
}

CommandLine invalidDay(const QString& text)
{
    return invalid(
        QStringLiteral("\"%1\" is no date of the form dd.mm.yyyy").arg(quoteForMessage(text)));
}

// Used by --report and --archive alike; both let two equal days pass.
CommandLine periodBackwards()
{
    return invalid(QStringLiteral("the first day comes after the last one"));
}

// The names of one --users value, as CSV writes them; empty names are dropped.
std::optional<QStringList> readUserNames(const QString& value)
{
    // No list means broken quoting, an empty list means no usable name; the caller has a message
    // for each, so the two must stay distinct.
    const std::optional<QStringList> fields = readCsvFields(value);
    if (!fields)
        return std::nullopt;
    // Trimming serves the test only: a name that is kept goes on with the blanks its field had.
    QStringList names;
    for (const QString& name : *fields)
        if (!name.trimmed().isEmpty())
            names << name;
    return names;
}

// --report FROM TO, then its options with their values in any order; --kind, --pdf and
// --chart at most once, --users as often as wanted.
CommandLine parseReport(const QStringList& arguments)
{
    CommandLine command { CommandMode::Report, {}, {}, {}, {} };
    // A reference into `command`, so what the loop fills in is already part of the value returned
    // at the end.
    ReportArguments& report = command.report;
    QStringList dates;
    QStringList seen;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // A word without two leading hyphens counts as a day wherever it stands, so `01.07.2006
        // --kind 1 31.07.2006` gives two days. How many there are and whether they are days is
        // tested after the loop.
        if (!argument.startsWith(QLatin1String("--"))) {
            dates << argument;
            continue;
        }
        const bool known = argument == QLatin1String("--kind")
            || argument == QLatin1String("--users") || argument == QLatin1String("--pdf")
            || argument == QLatin1String("--chart");
        if (!known)
            return invalid(
                QStringLiteral("unknown option %1 of --report").arg(quoteForMessage(argument)));
        // Only --users may come again; its names add up, while a second value for another option
        // would silently replace the first.
        if (seen.contains(argument) && argument != QLatin1String("--users"))
            return invalid(QStringLiteral("%1 given twice").arg(argument));
        seen << argument;
        // Has to come before the step to the next argument below, which would otherwise read past
        // the end of the list.
        if (i + 1 >= arguments.size())
            return invalid(QStringLiteral("%1 needs a value").arg(argument));
        // The next argument is the value even when it looks like an option: in `--pdf --kind 1`
        // the file is "--kind", and the 1 is left over as a day too many, which the count below
        // refuses. Stepping `i` here keeps values out of the day list.
        const QString& value = arguments[++i];
        if (argument == QLatin1String("--kind")) {
            // One digit and nothing else: "+3" or " 3" is no kind.
            const std::optional<int> kind
                = value.size() == 1 ? readDigits(value, 1) : std::optional<int>();
            // A digit alone is not enough; isReportKind has to accept it too.
            if (!kind || !isReportKind(*kind))
                return invalid(QStringLiteral("--kind takes 0, 1, 2 or 3, not \"%1\"")
                                   .arg(quoteForMessage(value)));
            report.kind = *kind;
        } else if (argument == QLatin1String("--users")) {
            const std::optional<QStringList> names = readUserNames(value);
            if (!names)
                return invalid(QStringLiteral("--users: a quote is left open or text follows "
                                              "it in \"%1\"")
                                   .arg(quoteForMessage(value)));
            // Without this, a value of nothing but blank names would leave the list as if --users
            // had not been given, and the report would cover far more users than the caller meant.
            if (names->isEmpty())
                return invalid(QStringLiteral("--users needs at least one name"));
            // Appended, not assigned: `--users a --users b,c` ends as a, b, c. A name given twice
            // stays in the list twice.
            report.users << *names;
        } else if (argument == QLatin1String("--chart")) {
            // The format is only tested for here; the command carries the name as typed.
            if (!chartFormatOf(value))
                return invalid(QStringLiteral("--chart draws a .svg or a .png file, not \"%1\"")
                                   .arg(quoteForMessage(value)));
            report.chartFile = value;
        } else {
            // Of the known options only --pdf is left. An option added to `known` needs a branch
            // of its own above, or its value would be taken as the name of the PDF file.
            if (value.isEmpty())
                return invalid(QStringLiteral("--pdf needs a file name"));
            report.pdfFile = value;
        }
    }
    // Tested after the loop because the two options may come in either order. An empty name stands
    // for an option that was not given.
    if (!report.pdfFile.isEmpty() && !report.chartFile.isEmpty())
        return invalid(QStringLiteral("--pdf and --chart each take the whole output; give one"));
    if (dates.size() != 2)
        return invalid(
            QStringLiteral("--report takes the first and the last day, as in --report 01.07.2006 "
                           "31.07.2006"));
    const std::optional<QDate> first = readCommandLineDay(dates[0]);
    const std::optional<QDate> last = readCommandLineDay(dates[1]);
    // When the first day is good the second must be the bad one, hence index 1; when both are bad
    // the first is reported. Past this line both can be dereferenced.
    if (!first || !last)
        return invalidDay(dates[first ? 1 : 0]);
    // Compared as dates, because as text "02.07.2006" would come before "10.06.2006".
    if (*first > *last)
        return periodBackwards();
    // The report carries its days as typed, the parsed dates having served only for the checks
    // above; --archive passes parsed dates on instead.
    report.fromDate = dates[0];
    report.toDate = dates[1];
    return command;
}

// --archive FROM TO: the first day summarised and the day from which records are kept.
CommandLine parseArchive(const QStringList& arguments)
{
    // No option is looked for after --archive: an extra one breaks the count, and one standing in
    // a day's place fails the form of a day.
    if (arguments.size() != 2)
        return invalid(QStringLiteral("--archive takes the first day summarised and the day "
                                      "from which records are kept, as in --archive "
                                      "01.06.2006 01.07.2006"));
    CommandLine command { CommandMode::Archive, {}, {}, {}, {} };
    const std::optional<QDate> from = readCommandLineDay(arguments[0]);
    const std::optional<QDate> to = readCommandLineDay(arguments[1]);
    // As in parseReport, the first bad day is the one named in the message.
    if (!from || !to)
        return invalidDay(arguments[from ? 1 : 0]);
    if (*from > *to)
        return periodBackwards();
    command.archive = { *from, *to };
    return command;
}

// Expects the arguments with --folder already taken out, so a command line of nothing but --folder
// DIR opens the window too.
CommandLine parseMode(const QStringList& arguments)
{
    if (arguments.isEmpty())
        return { CommandMode::Window, {}, {}, {}, {} };
    const QString& option = arguments.first();
    // These two come before the length test below because they take arguments of their own; a new
    // mode that does so belongs here as well.
    if (option == QLatin1String("--report"))
        return parseReport(arguments.mid(1));
    if (option == QLatin1String("--archive"))
        return parseArchive(arguments.mid(1));
    // From here on a mode stands alone, so `--import --names` is refused instead of running the
    // first one. An unknown word followed by others gets this message too, not the one at the end.
    if (arguments.size() > 1)
        return invalid(QStringLiteral("one option at a time, not \"%1\"")
                           .arg(quoteForMessage(arguments.join(u' '))));
    if (option == QLatin1String("--import"))
        return { CommandMode::Import, {}, {}, {}, {} };
    if (option == QLatin1String("--names"))
        return { CommandMode::Names, {}, {}, {}, {} };
    if (option == QLatin1String("--check"))
        return { CommandMode::Check, {}, {}, {}, {} };
    if (option == QLatin1String("--copy-to-server"))
        return { CommandMode::CopyToServer, {}, {}, {}, {} };
    if (option == QLatin1String("--help") || option == QLatin1String("-h"))
        return { CommandMode::Help, {}, {}, {}, {} };
    if (option == QLatin1String("--version"))
        return { CommandMode::Version, {}, {}, {}, {} };
    return invalid(QStringLiteral("unknown option %1").arg(quoteForMessage(option)));
}

} // namespace

// --folder DIR may stand anywhere, so that a timer's command line can put it first or
// last; the rest is read as if it were not there.
CommandLine parseCommandLine(const QStringList& arguments)
{
    // Collects the other arguments in their order: `--report 01.07.2006 --folder /srv 31.07.2006`
    // leaves `--report 01.07.2006 31.07.2006` for parseMode.
    QStringList rest;
    QString folder;
    bool folderGiven = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        // Compared at every place, even where another option expects its value, so `--pdf --folder
        // DIR` leaves --pdf without one.
        if (arguments[i] != QLatin1String("--folder")) {
            rest << arguments[i];
            continue;
        }
        if (folderGiven)
            return invalid(QStringLiteral("--folder given twice"));
        // The bounds test must stand first, as the second one reads the next argument. Refusing an
        // empty folder lets an empty `folder` mean that none was given.
        if (i + 1 >= arguments.size() || arguments[i + 1].isEmpty())
            return invalid(QStringLiteral("--folder needs a folder"));
        folderGiven = true;
        folder = arguments[++i];
    }
    // Runs only once --folder has proved sound, so a fault there is reported before one in the
    // mode.
    CommandLine command = parseMode(rest);
    // A refusal goes back just as invalid() built it; every other mode, help and version included,
    // carries the folder.
    if (command.mode != CommandMode::Invalid)
        command.folder = folder;
    return command;
}

QString versionText()
{
    // Both macros must expand to string literals, as QStringLiteral takes nothing else. With
    // version 1.2 and commit abc the line reads "virel-traffic 1.2 (commit abc)"; an empty commit
    // drops the bracket. The line feed is already part of the result.
    QString text = QStringLiteral("virel-traffic %1").arg(QStringLiteral(VIREL_VERSION));
    const QString commit = QStringLiteral(VIREL_COMMIT);
    if (!commit.isEmpty())
        text += QStringLiteral(" (commit %1)").arg(commit);
    return text + u'\n';
}

// States in words what the parser accepts, so a change to an option, a day's form or a limit in
// the functions above needs the same change here. The line quoted for --import repeats what
// runCommandImport prints.
QString usageText(const QString& folderLine)
{
    // Adjacent literals join into one string, so each line needs its own line feed. No arg() is
    // applied to the text, which leaves its characters as written.
    QString text = QStringLiteral(
        "Usage: virel-traffic [--folder DIR] [--import | --names | --check | --copy-to-server |\n"
        "                     --help | --version]\n"
        "       virel-traffic --report FROM TO [--kind K] [--users NAME,NAME...]\n"
        "                     [--pdf FILE | --chart FILE.svg | --chart FILE.png]\n"
        "       virel-traffic --archive FROM TO\n"
        "       (--folder DIR goes with every mode)\n"
        "\n"
        "Without options the traffic counter opens its main window. Days are written\n"
        "dd.mm.yyyy with a four-digit year (1.7.2006 will do), FROM not after TO.\n"
        "\n"
        "  --import  Import the new lines of the firewall log into base.mdb without a window\n"
        "            (for cron or a systemd timer). Works on vl.ini and base.mdb in the\n"
        "            app folder, prints \"Добавлено записей N\" with the number of\n"
        "            records added and exits 0; on a failure it prints one line on standard\n"
        "            error, adds nothing and exits non-zero (1 failed, 2 no log file chosen\n"
        "            yet, 3 folder in use or its lock file cannot be made, 4 bad arguments).\n"
        "            It runs while the main window is open; another write to base.mdb\n"
        "            (the window's import, an archive) is waited for up to a minute.\n"
        "  --names   Look the addresses of the traffic up by reverse DNS, add the names found\n"
        "            to the address-name pairs, then write the names into the traffic records\n"
        "            in place of their addresses, as the buttons of the \"Имена IP\" window\n"
        "            do. Prints one line for each of the two lookup passes with the pairs it\n"
        "            added and one with the pairs whose address it replaced, and exits 0; a\n"
        "            failure is one line on standard error and exit code 1, and what was\n"
        "            stored before it stays. Exit codes 2 to 4 as for --import.\n"
        "  --report  Build the report of the report window for the days FROM to TO\n"
        "            (dd.mm.yyyy, both included) and print it on standard output as CSV\n"
        "            (UTF-8, CR LF): the heading row, then one row per user, kilobytes with\n"
        "            two decimals, an empty field where the user had no traffic that day.\n"
        "            --kind K     0 incoming, 1 outgoing traffic of the users (by source),\n"
        "                         2 received, 3 sent by address (by destination); 0 if not given\n"
        "            --users A,B  only these users (as in the window's chosen list), numeric\n"
        "                         addresses included; otherwise every user with a host name.\n"
        "                         May be repeated; a name holding a comma is quoted as in\n"
        "                         CSV: --users '\"Склад, 2 этаж\",pc-1'\n"
        "            --pdf FILE   write the printed sheets to FILE instead, one page each;\n"
        "                         - writes them to standard output, a pipe or a device is\n"
        "                         written as it is, a file is replaced only when complete\n"
        "            --chart FILE draw the report as a bar chart of 1200 x 600 pixels instead:\n"
        "                         one bar per day of the period, stacked by the 8 largest\n"
        "                         users and \"Остальные\" for the rest, with a legend and the\n"
        "                         kilobyte axis; FILE ends in .svg or .png (- writes SVG to\n"
        "                         standard output) and is written as --pdf writes\n"
        "            It reads base.mdb only and may run while the window is open. Exits 0\n"
        "            done, 1 failed (one line on standard error), 3 database busy past the\n"
        "            wait (an import writing), 4 bad arguments.\n"
        "  --archive Archive base.mdb as \"Архивация базы\" does, without a window: the days\n"
        "            from FROM up to the day before TO (dd.mm.yyyy) become one summary record\n"
        "            per day and address pair, the records from TO on are kept, those before\n"
        "            FROM stay only in the backup, a copy of the old base.mdb named after\n"
        "            today (dd.mm.yyyy.mdb, or dd.mm.yyyy_2.mdb and so on when that exists).\n"
        "            Prints every progress entry as a line and exits 0 when the new base.mdb\n"
        "            is in place; on a failure base.mdb stays as it was, one line goes to\n"
        "            standard error and it exits 1. Exit codes 2 to 4 as for --import.\n"
        "            On a server store (database.ini) the same in one server transaction:\n"
        "            the backup is a schema named after the store's schema and today\n"
        "            (public_20061221, then _2...) holding the month partitions the run\n"
        "            rewrote, the pairs and the resume point; a failure leaves the tables\n"
        "            as they were and no backup. It runs while the main window is open\n"
        "            (on base.mdb it exits 3 then). Drop the backup when no longer needed:\n"
        "            psql ... -c 'DROP SCHEMA \"public_20061221\" CASCADE'.\n"
        "  --check   Check base.mdb: PRAGMA integrity_check, then the day summaries that\n"
        "            reports and the window's totals read, compared day by day with the\n"
        "            records they sum; a day that differs is rebuilt from its records.\n"
        "            Prints what it found and exits 0 when all was right, 1 when it\n"
        "            rebuilt summaries, found the file damaged or failed. Exit codes 3 and\n"
        "            4 as for --import.\n"
        "  --copy-to-server  Copy base.mdb (the records, the address-name pairs and the\n"
        "            import's resume point, with their keys) into the empty PostgreSQL\n"
        "            database named by database.ini in the app folder: a libpq connection\n"
        "            string or a service name, such as service=virel or\n"
        "            host=db1 dbname=virel user=traffic. Passwords belong in ~/.pgpass,\n"
        "            the file PGPASSFILE names or the service file; a database.ini\n"
        "            holding one is refused. One server transaction: the records, pairs\n"
        "            and both byte sums are counted again on both sides before it\n"
        "            commits, and it prints those counts and whether the resume point was\n"
        "            copied. base.mdb is only read, under the folder's writer lock, so no\n"
        "            import adds to it meanwhile. On a failure (no server, a server\n"
        "            already holding traffic, a record the server refuses, counts that\n"
        "            differ) the server keeps nothing, one line goes to standard error\n"
        "            and it exits 1; 2 when there is no database.ini or it is refused, 3\n"
        "            and 4 as for --import. With database.ini the window, --import,\n"
        "            --names, --report and --archive work on that server; --check, the\n"
        "            check of base.mdb, refuses it (exit 1): the server checks its own.\n"
        "  --folder DIR  Work on the app folder DIR (vl.ini, base.mdb, tip.txt, otchet.ini),\n"
        "            made with its templates when missing. Without it the folder is the one\n"
        "            in VIREL_FOLDER, else the program's own folder when that holds empty.mdb,\n"
        "            vl.ini or base.mdb (a build tree or a copied folder), else\n"
        "            $XDG_DATA_HOME/virel-traffic (~/.local/share/virel-traffic).\n"
        "  --version Print the program's name and version and exit.\n"
        "  --help    Show this text.\n"
        "\n"
        "On a terminal --import, --names, --archive and --copy-to-server keep one line of\n"
        "progress on standard error; when it is no terminal (cron, a timer) they add\n"
        "nothing.\n");
    // The text already ends in a line feed, so the one put before `folderLine` makes a blank line
    // between them. `folderLine` should bring no line feed of its own; an empty one adds nothing.
    if (!folderLine.isEmpty())
        text += u'\n' + folderLine + u'\n';
    return text;
}

} // namespace virel
