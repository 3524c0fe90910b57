/*
 * Tests the --report command from its arguments to its output: which command lines are accepted,
 * and what CSV, PDF and chart come out of a store filled with known traffic. Each test fills its
 * own temporary app folder, then either calls the command runner inside the test process through
 * run() or starts a copy of the built program through startExecutable(), for the cases where real
 * standard output and the lack of a display matter. The data has to be written and its database
 * closed before the command runs. Expected figures follow from the records in fillStore(), so a
 * change there shifts the expected CSV, page counts and chart labels too.
 */
#include "core/BackgroundJob.h"
#include "core/MessageQuote.h"
#include "reports/ReportJob.h"
#include "reports/ReportPage.h"
#include "reports/ReportSheets.h"
#include "shell/AppLock.h"
#include "shell/CommandLine.h"
#include "shell/CommandRunner.h"
#include "store/Database.h"
#include "store/Schema.h"
#include "store/StoreTexts.h"

#include "CommandEnvironment.h"
#include "PdfText.h"
#include "ScratchServer.h"
#include "ShortBusyWait.h"
#include "TestFolder.h"
#include "TrafficRecords.h"
#include "WindowTest.h"

#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace virel;
using test::Traffic;

namespace {

// The failure rows and the server test also check that a report never creates this file itself.
const QString kDatabase = QStringLiteral("base.mdb");

// What one in-process run left behind. The exit code starts at -1, so a result that was never
// filled in does not pass for success.
struct CommandRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Parses and runs in one go, so a fault in the arguments arrives the same way as a fault in the
// report: as an exit code and text in err.
CommandRun run(const test::TestFolder& folder, const QStringList& arguments)
{
    CommandRun result;
    QTextStream out(&result.out);
    QTextStream err(&result.err);
    result.exitCode = runCommand(parseCommandLine(arguments), folder.appFolder(), out, err);
    // QTextStream buffers what it is given; without the flushes the strings could be returned
    // short or empty.
    out.flush();
    err.flush();
    return result;
}

// The form every error message must have: one line break, at the very end, with some text before
// it. A bare "\n" fails on the size check.
bool isOneLine(const QString& text)
{
    return text.endsWith(u'\n') && text.count(u'\n') == 1 && text.size() > 1;
}

// A database of two named users and one numeric address in June and July 2006, and
// `extraUsers` more with traffic on most of the `extraDays` days from the 2nd of July.
void fillDatabase(const test::TestFolder& folder, int extraUsers = 0, int extraDays = 1);

// Works on an open store of either sort, so that a file and a server can be given identical
// records. The last number of a record is what the default report counts, the one before it what
// kind 3 counts. Extra days start on the 2nd of July, so extraDays may go up to 30; a 31st would
// ask for the 32nd of July.
void fillStore(Database& database, int extraUsers = 0, int extraDays = 1)
{
    const Traffic records[] = {
        { "2006-06-30 09:00:00", "pc-1", "mail.example.ru", 512, 2048 * 1024 + 410 },
        { "2006-07-01 09:00:00", "pc-1", "mail.example.ru", 1024, 1024 },
        { "2006-07-01 10:00:00", "pc-2", "10.0.0.1", 0, 3072 },
        { "2006-07-01 11:00:00", "192.168.0.7", "mail.example.ru", 0, 4096 },
    };
    // In kilobytes the first record gives (2048 * 1024 + 410) / 1024 = 2048.4004, shown as
    // 2048.40, which tests the rounding to two decimals.
    for (const Traffic& record : records)
        test::addTraffic(database, record);
    // One transaction around the extra records, since committing each of up to some two thousand
    // inserts by itself would be slow.
    database.runScript("BEGIN");
    for (int i = 0; i < extraUsers; ++i)
        for (int day = 0; day < extraDays; ++day)
            if (day == 0 || (i + day) % 4 != 0)
                test::addTraffic(database,
                    { QStringLiteral("2006-07-%1 09:00:00").arg(2 + day, 2, 10, QLatin1Char('0')),
                        QStringLiteral("user-%1").arg(i, 3, 10, QLatin1Char('0')), {}, 0,
                        1024 * i * (day + 1) });
    database.runScript("COMMIT");
}

// The default arguments stand in the declaration above and may not be repeated here. The database
// is a local, so it is gone before the caller runs the command on the file.
void fillDatabase(const test::TestFolder& folder, int extraUsers, int extraDays)
{
    Database database = openWorkingDatabase(folder.file(kDatabase), {});
    fillStore(database, extraUsers, extraDays);
}

const QString kJulyCsv = QStringLiteral("Пользователь,Итого,30.06.2006,01.07.2006\r\n"
                                        "pc-1,2049.40,2048.40,1.00\r\n"
                                        "pc-2,3.00,,3.00\r\n");

// The program copied into the test's app folder and run there without a display.
QProcess* startExecutable(
    QObject* parent, const test::TestFolder& folder, const QStringList& arguments)
{
    const QString program = folder.file(QStringLiteral("virel-traffic"));
    // Copied on the first call only; a test that starts the program several times in one folder
    // reuses the copy.
    if (!QFile::exists(program))
        QFile::copy(QStringLiteral(VIREL_EXECUTABLE), program);
    // Owned by the parent, so callers do not delete it. The process is only started here: a caller
    // has to wait for it to finish before reading the exit code. Its working directory stays that
    // of the test, not the app folder.
    auto* process = new QProcess(parent);
    process->setProcessEnvironment(test::commandEnvironment());
    process->start(program, arguments);
    return process;
}

// Counts the page objects in the raw bytes. The [^s] keeps out the page tree's own "/Type /Pages"
// entry, which would otherwise add one. Latin-1 turns each byte into one character, so binary
// streams in the document do no harm to the search.
int pdfPages(const QByteArray& pdf)
{
    return int(
        QString::fromLatin1(pdf).count(QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]"))));
}

} // namespace

// QtTest calls each slot once per row of the slot of the same name ending in _data, or once if
// there is none. The tests keep no members, so their order does not matter.
class TestReportCommand : public test::WindowTest {
    Q_OBJECT

private Q_SLOTS:
    // The expected value lists first day, last day, kind, users, PDF target and chart target. Days
    // and file names are expected exactly as typed.
    void arguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<ReportArguments>("report");

        QTest::newRow("period only") << QStringList { "--report", "01.07.2006",
            "31.07.2006" } << true << ReportArguments { "01.07.2006", "31.07.2006", 0, {}, {}, {} };
        QTest::newRow("options in any order") << QStringList { "--report", "--kind", "2",
            "01.07.2006", "--users", "pc-1,pc-2", "31.07.2006", "--pdf", "july.pdf" }
                                              << true
                                              << ReportArguments { "01.07.2006", "31.07.2006", 2,
                                                     { "pc-1", "pc-2" }, "july.pdf", {} };
        // Of the four parts of " pc-1 , ,pc-2," two are blank and vanish, leaving pc-1 and pc-2
        // without their spaces.
        QTest::newRow("users trimmed, empty names dropped")
            << QStringList { "--report", "01.07.2006", "31.07.2006", "--users", " pc-1 , ,pc-2," }
            << true
            << ReportArguments { "01.07.2006", "31.07.2006", 0, { "pc-1", "pc-2" }, {}, {} };
        // A repeated --users adds to the list, unlike a repeated --pdf, which is refused further
        // down.
        QTest::newRow("users repeated") << QStringList { "--report", "01.07.2006", "31.07.2006",
            "--users", "pc-1", "--users", "pc-2,pc-3" }
                                        << true
                                        << ReportArguments { "01.07.2006", "31.07.2006", 0,
                                               { "pc-1", "pc-2", "pc-3" }, {}, {} };
        // Quotes let a name contain the separator: the comma in the first name does not split it,
        // and each doubled quote inside the last one stands for a single quote.
        QTest::newRow("users quoted as CSV writes them")
            << QStringList { "--report", "01.07.2006", "31.07.2006", "--users",
                   "\"Склад, 2 этаж\", pc-1,\"say \"\"hi\"\"\"" }
            << true
            << ReportArguments { "01.07.2006", "31.07.2006", 0,
                   { "Склад, 2 этаж", "pc-1", "say \"hi\"" }, {}, {} };
        // One-digit days and months are accepted, and a period may start and end on the same day.
        // The year is stricter; short years are among the refused arguments below.
        QTest::newRow("one-digit day and month, one day long")
            << QStringList { "--report", "1.7.2006", "1.7.2006" } << true
            << ReportArguments { "1.7.2006", "1.7.2006", 0, {}, {}, {} };
        QTest::newRow("PDF on standard output")
            << QStringList { "--report", "01.07.2006", "31.07.2006", "--pdf", "-" } << true
            << ReportArguments { "01.07.2006", "31.07.2006", 0, {}, "-", {} };
        // The extension is recognised in any letter case, while the name itself keeps the case it
        // was given.
        QTest::newRow("chart as PNG")
            << QStringList { "--report", "01.07.2006", "31.07.2006", "--chart", "July.PNG" } << true
            << ReportArguments { "01.07.2006", "31.07.2006", 0, {}, {}, "July.PNG" };
        // "-" passes although it has no extension to choose a format by.
        QTest::newRow("chart on standard output")
            << QStringList { "--report", "01.07.2006", "31.07.2006", "--chart", "-" } << true
            << ReportArguments { "01.07.2006", "31.07.2006", 0, {}, {}, "-" };
        // Fills the third column of the refused rows, where it is not compared with anything.
        const ReportArguments none;
        QTest::newRow("chart neither SVG nor PNG")
            << QStringList { "--report", "01.07.2006", "31.07.2006", "--chart", "july.jpg" }
            << false << none;
        QTest::newRow("chart and PDF at once") << QStringList { "--report", "01.07.2006",
            "31.07.2006", "--chart", "july.svg", "--pdf", "july.pdf" }
                                               << false << none;
        QTest::newRow("one day missing")
            << QStringList { "--report", "01.07.2006" } << false << none;
        QTest::newRow("three days") << QStringList { "--report", "01.07.2006", "02.07.2006",
            "03.07.2006" } << false << none;
        // June has 30 days, so a well-formed date must also exist in the calendar.
        QTest::newRow("no such day")
            << QStringList { "--report", "31.06.2006", "03.07.2006" } << false << none;
        // Kinds run from 0 to 3, so 4 is the first number past the end.
        QTest::newRow("kind out of range") << QStringList { "--report", "01.07.2006", "31.07.2006",
            "--kind", "4" } << false << none;
        QTest::newRow("kind not a number") << QStringList { "--report", "01.07.2006", "31.07.2006",
            "--kind", "in" } << false << none;
        QTest::newRow("option without its value")
            << QStringList { "--report", "01.07.2006", "31.07.2006", "--kind" } << false << none;
        // A list that comes out empty is refused, because an empty list is also what a command
        // without --users carries, and that one reports on all named users.
        QTest::newRow("no user names") << QStringList { "--report", "01.07.2006", "31.07.2006",
            "--users", " , " } << false << none;
        QTest::newRow("option twice")
            << QStringList { "--report", "01.07.2006", "31.07.2006", "--pdf", "a", "--pdf", "b" }
            << false << none;
        QTest::newRow("unknown option")
            << QStringList { "--report", "01.07.2006", "31.07.2006", "--csv" } << false << none;
        QTest::newRow("report after another option")
            << QStringList { "--import", "--report", "01.07.2006", "31.07.2006" } << false << none;
    }

    // An error text must be present exactly when the command line is invalid. The parsed report is
    // compared for valid rows only.
    void arguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, valid);
        QFETCH(ReportArguments, report);

        const CommandLine command = parseCommandLine(arguments);
        QCOMPARE(command.mode, valid ? CommandMode::Report : CommandMode::Invalid);
        QCOMPARE(command.error.isEmpty(), valid);
        if (valid)
            QCOMPARE(command.report, report);
    }

    // What the program refuses before it reads anything: a usage line, cut to a readable
    // length however long the argument it quotes.
    void refusedArgumentsExitWithUsage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("quoted");

        // The valid start shared by the rows whose fault lies in a later option.
        const QStringList july { "--report", "01.07.2006", "31.07.2006" };
        QTest::newRow("a fourth part after the year")
            << QStringList { "--report", "26.06.2006.99", "31.07.2006" } << "26.06.2006.99";
        QTest::newRow("a one-digit year")
            << QStringList { "--report", "26.6.6", "31.07.2006" } << "26.6.6";
        QTest::newRow("a two-digit year")
            << QStringList { "--report", "01.07.2006", "31.07.06" } << "31.07.06";
        QTest::newRow("blanks around a date")
            << QStringList { "--report", " 01.07.2006", "31.07.2006" } << " 01.07.2006";
        // The line break comes back as "?", since quoting it as it is would split the message into
        // two lines.
        QTest::newRow("a line break after a date")
            << QStringList { "--report", "01.07.2006\n", "31.07.2006" } << "01.07.2006?";
        // The fault lies in the order of two valid days, so no quoted argument is expected; an
        // empty QString is found in any text and the remaining checks do the work.
        QTest::newRow("the first day after the last")
            << QStringList { "--report", "31.07.2006", "01.07.2006" } << QString();
        QTest::newRow("a kind with a sign") << july + QStringList { "--kind", "+3" } << "+3";
        QTest::newRow("a kind with a blank") << july + QStringList { "--kind", " 3" } << " 3";
        QTest::newRow("a quote left open")
            << july + QStringList { "--users", "\"pc-1,pc-2" } << "\"pc-1,pc-2";
        QTest::newRow("text after a closing quote")
            << july + QStringList { "--users", "\"pc\"-1" } << "\"pc\"-1";
        QTest::newRow("archive backwards")
            << QStringList { "--archive", "01.07.2006", "01.06.2006" } << QString();
        QTest::newRow("an archive day with a two-digit year")
            << QStringList { "--archive", "01.06.06", "01.07.2006" } << "01.06.06";
        QTest::newRow("a chart of another kind")
            << july + QStringList { "--chart", "july.jpg" } << "july.jpg";
        QTest::newRow("a chart without an extension")
            << july + QStringList { "--chart", "july" } << "july";
        // The argument is 100002 characters long. Its quote keeps the first 100 and the last 99
        // around an ellipsis, 200 characters in all.
        const QString huge = QStringLiteral("--") + QString(100000, u'x');
        QTest::newRow("an option of 100000 characters")
            << july + QStringList { huge } << QString(huge.left(100) + u'…' + huge.right(99));
    }

    void refusedArgumentsExitWithUsage()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, quoted);

        test::TestFolder folder;
        // With a good database in place, the refusal can come only from the arguments.
        fillDatabase(folder);
        QProcess* program = startExecutable(this, folder, arguments);
        // Up to a minute, given in milliseconds; a program that hangs fails the test here instead
        // of blocking the whole run.
        QVERIFY(program->waitForFinished(60000));
        const QString err = QString::fromUtf8(program->readAllStandardError());
        QCOMPARE(program->exitCode(), int(ExitUsage));
        QVERIFY2(isOneLine(err), qPrintable(err));
        QVERIFY2(err.contains(quoted), qPrintable(err));
        // Tied to the quote limit, with space for the wording around the quote. The text shown on
        // failure is cut as well, as it could be 100000 characters long.
        QVERIFY2(err.size() < 2 * kQuoteLimit + 100, qPrintable(err.left(1000)));
        QCOMPARE(program->readAllStandardOutput(), QByteArray());
    }

    // Beside an open window, which holds the folder's lock, and without otchet.ini.
    void csvOnStandardOutput_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("csv");

        QTest::newRow("named users") << QStringList() << kJulyCsv;
        // Naming a numeric address brings it into the report that otherwise leaves it out. Neither
        // user has traffic on the 30th of June, so that day gets no column: days without figures
        // are dropped from the CSV.
        QTest::newRow("chosen users, numeric address included")
            << QStringList { "--users", "192.168.0.7,pc-2" }
            << QStringLiteral("Пользователь,Итого,01.07.2006\r\n"
                              "192.168.0.7,4.00,4.00\r\n"
                              "pc-2,3.00,3.00\r\n");
        QTest::newRow("kind 3 by destination")
            << QStringList { "--kind", "3" }
            << QStringLiteral("Пользователь,Итого,30.06.2006,01.07.2006\r\n"
                              "mail.example.ru,1.50,0.50,1.00\r\n");
        // An empty result is a success with the heading line alone, not an error.
        QTest::newRow("no traffic in the period")
            << QStringList { "--users", "nobody" } << QStringLiteral("Пользователь,Итого\r\n");
    }

    void csvOnStandardOutput()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, csv);

        test::TestFolder folder;
        fillDatabase(folder);
        // The lock is held until the method returns, so the report has to succeed while another
        // owner has it.
        AppLock window(folder.appFolder().lockFile());
        QCOMPARE(window.tryLock(), AppLock::Outcome::Taken);

        const CommandRun report
            = run(folder, QStringList { "--report", "30.06.2006", "01.07.2006" } + options);
        QCOMPARE(report.err, QString());
        QCOMPARE(report.exitCode, int(ExitDone));
        QCOMPARE(report.out, csv);
        QVERIFY(!folder.exists(QStringLiteral("otchet.ini")));
    }

    // The report of every kind, of all users and of chosen ones, is the same CSV from a
    // server store that database.ini names as from base.mdb.
    void csvOfAServerStore_data()
    {
        QTest::addColumn<QStringList>("options");
        for (const char* kind : { "0", "1", "2", "3" }) {
            QTest::addRow("kind %s", kind) << QStringList { "--kind", kind };
            // The list mixes users with a destination, so that a kind grouping by either finds a
            // row. The changed letter case checks that both stores match names alike.
            QTest::addRow("kind %s, chosen users in other letter case", kind)
                << QStringList { "--kind", kind, "--users", "PC-1,Mail.Example.RU,192.168.0.7" };
        }
    }

    void csvOfAServerStore()
    {
        QFETCH(QStringList, options);
        // Declared before everything that connects to it, so it is destroyed last.
        test::ScratchServer server;
        if (!server.isOpen())
            QSKIP("VIREL_TEST_POSTGRES names no test server");
        const QStringList arguments
            = QStringList { "--report", "30.06.2006", "01.07.2006" } + options;
        test::TestFolder file;
        // The three extra users have traffic on the 2nd and 3rd of July only, outside the period
        // asked for, so both stores hold records the report must leave out.
        fillDatabase(file, 3, 2);
        const CommandRun fromFile = run(file, arguments);
        QCOMPARE(fromFile.exitCode, int(ExitDone));
        // At least a heading and one row; two empty reports would otherwise agree and prove
        // nothing.
        QVERIFY(fromFile.out.count(u'\n') >= 2);

        test::TestFolder onServer;
        onServer.write(QStringLiteral("database.ini"), server.address().toUtf8());
        {
            // The inner scope ends the connection used for filling before the report opens its
            // own.
            Database store = openStore(StoreLocation::server(server.address()), {});
            fillStore(store, 3, 2);
        }
        const CommandRun fromServer = run(onServer, arguments);
        QCOMPARE(fromServer.err, QString());
        QCOMPARE(fromServer.exitCode, int(ExitDone));
        QCOMPARE(fromServer.out, fromFile.out);
        // With a server named, no local database may appear beside database.ini.
        QVERIFY(!onServer.exists(kDatabase));
    }

    // 70 users over a month need sheets below and beside the first. The PDF holds their
    // text: a reader finds every user, every figure and every heading of the report,
    // on one page per sheet.
    void pdfOfTheSheets()
    {
        test::TestFolder folder;
        fillDatabase(folder, 70, 30);
        const QString pdf = folder.file(QStringLiteral("july.pdf"));
        const CommandRun report
            = run(folder, { "--report", "01.07.2006", "31.07.2006", "--pdf", pdf });
        QCOMPARE(report.err, QString());
        QCOMPARE(report.exitCode, int(ExitDone));
        QCOMPARE(report.out, QString());
        const QByteArray bytes = folder.read(QStringLiteral("july.pdf"));
        QVERIFY(bytes.startsWith("%PDF"));

        // The expected contents are worked out separately: the same job on the same file gives the
        // table, and the same layout gives its texts and sheet breaks. A fixed page count would
        // depend on the fonts of the machine.
        InlineJobControl control;
        const ReportTable table = runReportJob(StoreLocation::file(folder.file(kDatabase)),
            { { QDate(2006, 7, 1), QDate(2006, 7, 31) }, 0, {} }, control);
        // pc-1, pc-2 and the 70 extra users; the numeric address has no row.
        QCOMPARE(table.rowCount(), 72);
        const ReportPage page
            = layOutReportPage(pageTexts(table), reportPageFont(QGuiApplication::font()));
        // Breaks in both directions show that the data is large enough to test sheets below and
        // beside the first one.
        QVERIFY(!page.rowBreaks.isEmpty());
        QVERIFY(!page.columnBreaks.isEmpty());
        const test::PdfText text = test::readPdfText(bytes);
        QVERIFY2(text.failure.isEmpty(), qPrintable(text.failure));
        QCOMPARE(text.pages.size(), sheetBands(page).size());
        // Two separate ways of counting have to agree, which also vouches for pdfPages() where it
        // is used alone.
        QCOMPARE(pdfPages(bytes), text.pages.size());
        // Sorted on both sides, because the order in which text is read back from the sheets need
        // not be the order of the cells. Repeated words still count, so a lost or doubled figure
        // shows.
        QCOMPARE(test::sortedWords(text.pages), test::sortedWords(page.texts));
    }

    // A pipe stays a pipe: its reader gets the whole document as it is written, where an
    // atomic save would have put a file in the pipe's place.
    void pdfIntoAPipe()
    {
        test::TestFolder folder;
        fillDatabase(folder, 70);
        const QString fifo = folder.file(QStringLiteral("sheets.fifo"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // Both ends held open by the test, so that neither the reader nor the run waits
        // for the other to open; the reader sees the end once the test lets go of it.
        // The reader opens before the run: opened after the run and the keeper had let
        // go, it would wait for a writer for ever.
        const int keeper = ::open(QFile::encodeName(fifo).constData(), O_RDWR);
        QVERIFY(keeper >= 0);
        QFile pipe(fifo);
        QVERIFY(pipe.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
        QByteArray received;
        // Reads while the report is being written: a pipe holds a limited amount, and a larger
        // document would block the run for good if nobody emptied it.
        std::thread reader([&] { received = pipe.readAll(); });
        const CommandRun report
            = run(folder, { "--report", "01.07.2006", "31.07.2006", "--pdf", fifo });
        ::close(keeper);
        // Only after the keeper is closed: readAll() returns once no writer is left, so joining
        // earlier would never end. Until the join, received belongs to the reader thread.
        reader.join();
        QCOMPARE(report.err, QString());
        QCOMPARE(report.exitCode, int(ExitDone));
        QVERIFY(QFileInfo(fifo).exists() && !QFileInfo(fifo).isFile());
        QVERIFY(received.startsWith("%PDF"));
        // 72 users over two days fill two sheets, one below the other.
        QCOMPARE(pdfPages(received), 2);
        // The filter lists regular files, which leaves the pipe out; a temporary file left by the
        // save would show up here.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList { kDatabase });
    }

    // "-" is standard output, as cron takes it into a pipe; no file named "-" is made.
    void pdfOnStandardOutput()
    {
        test::TestFolder folder;
        fillDatabase(folder, 70);
        QProcess* sheets = startExecutable(
            this, folder, { "--report", "01.07.2006", "31.07.2006", "--pdf", "-" });
        QVERIFY(sheets->waitForFinished(60000));
        QCOMPARE(QString::fromUtf8(sheets->readAllStandardError()), QString());
        QCOMPARE(sheets->exitCode(), 0);
        const QByteArray pdf = sheets->readAllStandardOutput();
        QVERIFY(pdf.startsWith("%PDF"));
        // The end marker shows that the document arrived whole; trimming removes the line break
        // that may follow it.
        QVERIFY(pdf.trimmed().endsWith("%%EOF"));
        QCOMPARE(pdfPages(pdf), 2);
        // Looked for in the app folder and, by the next check, in the working directory that the
        // program shares with the test.
        QVERIFY(!folder.exists(QStringLiteral("-")));
        QVERIFY(!QFile::exists(QStringLiteral("-")));
    }

    // The chart of the report's users over the period, the day without traffic in it:
    // the named users in the legend, the numeric address left out as the CSV leaves it.
    void chartFiles()
    {
        test::TestFolder folder;
        fillDatabase(folder);
        // An existing file has to be replaced in full, or what is left would not be a valid SVG.
        folder.write(QStringLiteral("july.svg"), "an older chart");
        const QStringList period { "--report", "30.06.2006", "02.07.2006" };
        const CommandRun svgRun = run(
            folder, period + QStringList { "--chart", folder.file(QStringLiteral("july.svg")) });
        QCOMPARE(svgRun.err, QString());
        QCOMPARE(svgRun.exitCode, int(ExitDone));
        QCOMPARE(svgRun.out, QString());
        const QByteArray svg = folder.read(QStringLiteral("july.svg"));
        QVERIFY(QSvgRenderer(svg).isValid());
        const QString text = QString::fromUtf8(svg);
        // The angle brackets make each label the whole text of an element, so the "30.06.2006" in
        // the title cannot stand in for the axis label "30.06".
        for (const char* label : { ">30.06<", ">01.07<", ">02.07<", ">pc-1<", ">pc-2<" })
            QVERIFY2(text.contains(QLatin1String(label)), label);
        QVERIFY(text.contains(QStringLiteral("Входящий трафик с 30.06.2006 по 02.07.2006")));
        QVERIFY(!text.contains(QLatin1String("192.168.0.7")));

        const CommandRun pngRun = run(folder,
            period
                + QStringList {
                    "--kind", "3", "--chart", folder.file(QStringLiteral("july.png")) });
        QCOMPARE(pngRun.err, QString());
        QCOMPARE(pngRun.exitCode, int(ExitDone));
        const QImage png = QImage::fromData(folder.read(QStringLiteral("july.png")), "PNG");
        // An image that cannot be decoded is null and has size 0 by 0, so this comparison also
        // proves that the file is a readable PNG.
        QCOMPARE(png.size(), QSize(1200, 600));
    }

    void failures_data()
    {
        // The word in this column selects the branch in failures() that prepares the folder.
        // "missing" has no branch there, so its folder stays empty.
        QTest::addColumn<QString>("damage");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("no base.mdb") << "missing" << int(ExitFailed);
        QTest::newRow("base.mdb is not a database") << "junk" << int(ExitFailed);
        QTest::newRow("PDF into a folder that is not there") << "pdf" << int(ExitFailed);
        QTest::newRow("chart into a folder that is not there") << "chart" << int(ExitFailed);
        QTest::newRow("another program holds the database alone past the wait")
            << "busy" << int(ExitFolderBusy);
        // base.mdb is there: a store named by database.ini is never left for it.
        QTest::newRow("database.ini holds a password") << "password" << int(ExitFailed);
        QTest::newRow("database.ini names a server that is not there")
            << "no server" << int(ExitFailed);
        // Byte counts another program stored: a figure that wrapped round is never shown.
        QTest::newRow("a user's day past 64 bits") << "sum" << int(ExitFailed);
        QTest::newRow("a chart's day past 64 bits") << "chart sum" << int(ExitFailed);
    }

    void failures()
    {
        QFETCH(QString, damage);
        QFETCH(int, exitCode);

        // Has to live until the report has run, as the "busy" row really waits for the lock.
        const test::ShortBusyWait shortWait;
        test::TestFolder folder;
        QStringList arguments { "--report", "01.07.2006", "31.07.2006" };
        // Declared outside the branches so that the lock taken in the "busy" one is still held
        // while the report runs.
        Database writer;
        if (damage == QLatin1String("junk")) {
            // Long enough to hold a database header, but filled with one letter, so it cannot be
            // read as SQLite.
            folder.write(kDatabase, QByteArray(8192, 'j'));
        } else if (damage == QLatin1String("pdf")) {
            // The data is good here and in the chart row; only the folder of the target file is
            // missing.
            fillDatabase(folder);
            arguments << "--pdf" << folder.file(QStringLiteral("gone/july.pdf"));
        } else if (damage == QLatin1String("chart")) {
            fillDatabase(folder);
            arguments << "--chart" << folder.file(QStringLiteral("gone/july.png"));
        } else if (damage == QLatin1String("busy")) {
            fillDatabase(folder);
            // An import only writes beside readers; this locks them out as well.
            writer = Database::open(folder.file(kDatabase));
            // In SQLite's WAL mode BEGIN EXCLUSIVE alone still admits readers, hence the locking
            // mode as well. The transaction is left open on purpose.
            writer.runScript("PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE;");
        } else if (damage == QLatin1String("password")) {
            fillDatabase(folder);
            folder.write(QStringLiteral("database.ini"), "dbname=traffic password=secret\n");
        } else if (damage == QLatin1String("no server")) {
            fillDatabase(folder);
            // PostgreSQL's client takes a host that starts with a slash as a socket folder, so the
            // connection fails at once and without any network.
            folder.write(QStringLiteral("database.ini"),
                "host=" + folder.file(QStringLiteral("no-such-socket-folder")).toUtf8()
                    + " dbname=traffic\n");
        } else if (damage == QLatin1String("sum") || damage == QLatin1String("chart sum")) {
            // 2^62 twice: one user's day, or two users' on the chart's one day.
            const bool chart = damage == QLatin1String("chart sum");
            // Each half fits in 64 bits, but 2^62 + 2^62 = 2^63 is one more than the largest
            // signed value.
            constexpr qint64 half = qint64(1) << 62;
            Database database = openWorkingDatabase(folder.file(kDatabase), {});
            test::addTraffic(database, { "2006-07-01 09:00:00", "pc-1", {}, 0, half });
            // For the chart the halves belong to two users, so each user's own day still fits and
            // only the sum over the day overflows. Otherwise both go to pc-1.
            test::addTraffic(
                database, { "2006-07-01 10:00:00", chart ? "pc-2" : "pc-1", {}, 0, half });
            if (chart)
                arguments << "--chart" << folder.file(QStringLiteral("july.png"));
        }
        const CommandRun report = run(folder, arguments);
        // Matches both "sum" and "chart sum"; these two rows must fail for this very reason and
        // not for some other.
        if (damage.endsWith(QLatin1String("sum")))
            QVERIFY2(report.err.contains(byteSumTooLargeText()), qPrintable(report.err));
        QCOMPARE(report.exitCode, exitCode);
        // No half-written report may reach a reader of standard output, whatever went wrong.
        QCOMPARE(report.out, QString());
        QVERIFY2(isOneLine(report.err), qPrintable(report.err));
        QVERIFY(!report.err.contains(QLatin1String("secret")));
        // Opening the store for a report must not create an empty database where there was none.
        if (damage == QLatin1String("missing"))
            QVERIFY(!folder.exists(kDatabase));
    }

    // As cron runs it: no display, CR LF kept on standard output, the PDF drawn anyway.
    void executableWithoutADisplay()
    {
        test::TestFolder folder;
        fillDatabase(folder);
        QProcess* csv = startExecutable(this, folder, { "--report", "30.06.2006", "01.07.2006" });
        QVERIFY(csv->waitForFinished(60000));
        QCOMPARE(QString::fromUtf8(csv->readAllStandardError()), QString());
        QCOMPARE(csv->exitCode(), 0);
        // Compared as bytes, so a changed line end or another encoding would fail.
        QCOMPARE(csv->readAllStandardOutput(), kJulyCsv.toUtf8());

        const QString pdf = folder.file(QStringLiteral("july.pdf"));
        QProcess* sheets = startExecutable(
            this, folder, { "--report", "30.06.2006", "01.07.2006", "--pdf", pdf });
        QVERIFY(sheets->waitForFinished(60000));
        QCOMPARE(QString::fromUtf8(sheets->readAllStandardError()), QString());
        QCOMPARE(sheets->exitCode(), 0);
        // Two users over two days fit on a single sheet.
        QCOMPARE(pdfPages(folder.read(QStringLiteral("july.pdf"))), 1);

        const QString png = folder.file(QStringLiteral("july.png"));
        QProcess* chart = startExecutable(
            this, folder, { "--report", "30.06.2006", "01.07.2006", "--chart", png });
        QVERIFY(chart->waitForFinished(60000));
        QCOMPARE(QString::fromUtf8(chart->readAllStandardError()), QString());
        QCOMPARE(chart->exitCode(), 0);
        QCOMPARE(QImage(png).size(), QSize(1200, 600));

        // With "-" there is no extension to go by, and the chart is expected as SVG.
        QProcess* svg = startExecutable(
            this, folder, { "--report", "30.06.2006", "01.07.2006", "--chart", "-" });
        QVERIFY(svg->waitForFinished(60000));
        QCOMPARE(QString::fromUtf8(svg->readAllStandardError()), QString());
        QCOMPARE(svg->exitCode(), 0);
        QVERIFY(QSvgRenderer(svg->readAllStandardOutput()).isValid());
        QVERIFY(!folder.exists(QStringLiteral("-")));

        // One day is missing, so the program itself must return the usage code, not just the
        // parser an error.
        QProcess* usage = startExecutable(this, folder, { "--report", "30.06.2006" });
        QVERIFY(usage->waitForFinished(60000));
        QCOMPARE(usage->exitCode(), int(ExitUsage));
    }
};

// The tests use the GUI application's font and lay out pages with it, so they need this main and
// not the guiless one. The moc file is included because the Q_OBJECT class is defined in a source
// file.
QTEST_MAIN(TestReportCommand)
#include "tst_reportcommand.moc"
