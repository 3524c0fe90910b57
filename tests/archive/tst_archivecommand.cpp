#include "archive/ArchiveTexts.h"
#include "core/DayText.h"
#include "core/MainSettings.h"
#include "shell/AppLock.h"
#include "shell/CommandLine.h"
#include "shell/CommandRunner.h"
#include "store/server/ServerSchema.h"

#include "ArchiveFixture.h"
#include "CommandEnvironment.h"
#include "StoredRecords.h"

#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

using namespace virel;
using test::record;
using test::summary;

namespace {

const QString kDatabase = QStringLiteral("base.mdb");

// An app folder as the command line finds it: vl.ini naming a log, the template and a
// working database of three days with a few name pairs.
struct CommandFixture : test::ArchiveFolder {
    explicit CommandFixture(const QStringList& records = threeDays(), int pairs = 7)
        : ArchiveFolder(records, pairs)
    {
        folder.write(QStringLiteral("fw.log"), QByteArray());
        MainSettings settings;
        settings.logPath = folder.file(QStringLiteral("fw.log"));
        saveMainSettingsFile(folder.file(QStringLiteral("vl.ini")), settings);
    }

    static QStringList threeDays()
    {
        return { record("2006-06-26 12:00:00", "10.0.0.1", "64.0.0.1", 1, 1),
            record("2006-06-27 12:00:00", "10.0.0.1", "64.0.0.1", 2, 2),
            record("2006-06-28 12:00:00", "10.0.0.1", "64.0.0.1", 4, 4) };
    }

    QString copyProgram() const
    {
        const QString program = folder.file(QStringLiteral("virel-traffic"));
        if (!QFile::exists(program) && !QFile::copy(QStringLiteral(VIREL_EXECUTABLE), program))
            throw std::runtime_error("cannot copy the program");
        return program;
    }
};

struct CommandRun {
    int exitCode = -1;
    QStringList out;
    QString err;
};

// The same on a server store that the folder's database.ini names.
struct ServerCommandFixture : test::ServerArchiveFolder {
    explicit ServerCommandFixture(const QStringList& records = CommandFixture::threeDays())
        : ServerArchiveFolder(records, 7)
    {
        folder.write(QStringLiteral("fw.log"), QByteArray());
        MainSettings settings;
        settings.logPath = folder.file(QStringLiteral("fw.log"));
        saveMainSettingsFile(folder.file(QStringLiteral("vl.ini")), settings);
    }

    QString copyProgram() const
    {
        const QString program = folder.file(QStringLiteral("virel-traffic"));
        if (!QFile::exists(program) && !QFile::copy(QStringLiteral(VIREL_EXECUTABLE), program))
            throw std::runtime_error("cannot copy the program");
        return program;
    }
};

// Any command line in the folder, run as the program runs it, its output as one text.
CommandRun runArguments(const test::TestFolder& folder, const QStringList& arguments)
{
    QString out;
    CommandRun run;
    QTextStream outStream(&out);
    QTextStream errStream(&run.err);
    run.exitCode
        = runCommand(parseCommandLine(arguments), folder.appFolder(), outStream, errStream);
    outStream.flush();
    errStream.flush();
    run.out = QStringList { out };
    return run;
}

// Records of five weeks from 28 May 2006 to 3 July 2006 from a few named hosts to a few
// named sites, with dates that name no day and one without a date.
QStringList fiveWeeks()
{
    QStringList records;
    const QDateTime first(QDate(2006, 5, 28), QTime(0, 0));
    for (int i = 0; i < 600; ++i)
        records << record(
            first.addSecs(qint64(i) * 5353).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
            QStringLiteral("pc-%1").arg(i % 5), QStringLiteral("site%1.example.ru").arg(i % 3),
            i * 37 % 1000, i * 91 % 5000,
            i % 4 == 0 ? QStringLiteral("dmz") : QStringLiteral("lan"));
    records << record("2006-06-31 10:00:00", "pc-1", "site1.example.ru", 5, 5)
            << record("26.06.2006 10:00:00", "pc-2", "site1.example.ru", 6, 6)
            << record("", "pc-3", "site1.example.ru", 7, 7);
    return records;
}

CommandRun runArchiveCommand(const CommandFixture& app, const QStringList& dates)
{
    const CommandLine command
        = parseCommandLine(QStringList { QStringLiteral("--archive") } + dates);
    QString out;
    CommandRun run;
    QTextStream outStream(&out);
    QTextStream errStream(&run.err);
    run.exitCode = runCommand(command, app.appFolder(), outStream, errStream);
    outStream.flush();
    errStream.flush();
    run.out = out.split(u'\n', Qt::SkipEmptyParts);
    return run;
}

QProcess* startProgram(QObject* parent, const QString& program, const QStringList& arguments,
    const QByteArray& crashAt = {})
{
    auto* process = new QProcess(parent);
    process->setProcessEnvironment(test::commandEnvironment(crashAt));
    process->start(program, arguments);
    return process;
}

bool isOneLine(const QString& text)
{
    return text.endsWith(u'\n') && text.count(u'\n') == 1 && text.size() > 1;
}

// base.mdb whole, openable, and the database either before archiving or after it.
enum class Whole { Before, Archived, Neither };
Whole stateOf(const CommandFixture& app, const QByteArray& before, const QStringList& archived)
{
    if (test::integrityOf(app.databaseFile()) != QLatin1String("ok"))
        return Whole::Neither;
    if (app.folder.read(kDatabase) == before)
        return Whole::Before;
    return test::storedRecords(app.databaseFile()) == archived ? Whole::Archived : Whole::Neither;
}

// A server store's records in a few figures: their number, byte sums and a digest of
// every record sorted, besides how many backups of it there are.
struct StoreFigures {
    qint64 records = 0;
    QString sums;
    QString digest;
    qint64 backups = 0;

    bool sameRecords(const StoreFigures& other) const
    {
        return records == other.records && sums == other.sums && digest == other.digest;
    }
    QString describe() const
    {
        return QStringLiteral("%1 records, sums %2, digest %3, %4 backups")
            .arg(records)
            .arg(sums, digest)
            .arg(backups);
    }
};

// Read once every writer has ended: a killed run's transaction lives on in the server
// until it sees its client gone, and the writer lock waits for it.
StoreFigures figuresOf(const ServerCommandFixture& app)
{
    Database store = app.connect();
    Transaction reading(store);
    const ResultSet rows = ResultSet::query(store,
        "SELECT count(*), coalesce(sum(origsent), 0) || '/' || coalesce(sum(termsent), 0), "
        "md5(coalesce(string_agg(line, E'\\n' ORDER BY line COLLATE \"C\"), '')) FROM (SELECT "
        "origsent, termsent, format('%s|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s', date, conn, "
        "connipproto, connrecvif, "
        "connsrcip, connsrcport, conndestif, conndestip, conndestport, origsent, termsent, rule) "
        "AS line FROM Statistic) AS records");
    StoreFigures figures;
    figures.records = rows.value(0, 0).toLongLong();
    figures.sums = rows.value(0, 1).toString();
    figures.digest = rows.value(0, 2).toString();
    reading.commit();
    figures.backups = app.backupSchemas().size();
    return figures;
}

// Some 200 000 records from 25 May 2006 to 3 July 2006, written by the server itself.
void fillLargeStore(const ServerCommandFixture& app)
{
    Database store = app.connect();
    Transaction transaction(store);
    for (const char* month : { "2006-05", "2006-06", "2006-07" })
        ensureMonthPartition(store.serverConnection(), QString::fromLatin1(month));
    store.runScript(
        "INSERT INTO Statistic (date, conn, connipproto, connrecvif, connsrcip, connsrcport, "
        "conndestif, conndestip, conndestport, origsent, termsent, rule) SELECT "
        "to_char(timestamp '2006-05-25' + i * interval '17 seconds', 'YYYY-MM-DD HH24:MI:SS'), "
        "'close', 'TCP', 'lan', 'pc-' || (i % 7) || '.' || (i % 200), 3345, 'wan', 'site' || (i "
        "% 50), 80, i % 1000, i % 10000, 'LAN_to_WAN' FROM generate_series(0, 199999) AS i");
    transaction.commit();
}

} // namespace

class TestArchiveCommand : public QObject {
    Q_OBJECT

    // The large server store's figures before and after a run that was not killed.
    std::optional<std::pair<StoreFigures, StoreFigures>> m_largeStoreArchived;

private Q_SLOTS:
    void parsesTheCommandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QString>("error");

        const int invalid = int(CommandMode::Invalid);
        const QString kArchiveUsage = QStringLiteral(
            "--archive takes the first day summarised and the day from which records are kept, "
            "as in --archive 01.06.2006 01.07.2006");
        QTest::newRow("no arguments")
            << QStringList() << int(CommandMode::Window) << QDate() << QDate() << QString();
        QTest::newRow("import") << QStringList { "--import" } << int(CommandMode::Import) << QDate()
                                << QDate() << QString();
        QTest::newRow("help") << QStringList { "-h" } << int(CommandMode::Help) << QDate()
                              << QDate() << QString();
        QTest::newRow("archive") << QStringList { "--archive", "26.06.2006", "28.06.2006" }
                                 << int(CommandMode::Archive) << QDate(2006, 6, 26)
                                 << QDate(2006, 6, 28) << QString();
        QTest::newRow("archive, one-digit day and month")
            << QStringList { "--archive", "1.7.2006", "02.7.2006" } << int(CommandMode::Archive)
            << QDate(2006, 7, 1) << QDate(2006, 7, 2) << QString();
        // A script's date is taken only whole: the date boxes' reading of "06" as 2006
        // would hide a typo.
        QTest::newRow("archive, a two-digit year")
            << QStringList { "--archive", "26.06.06", "01.07.2006" } << invalid << QDate()
            << QDate() << "\"26.06.06\" is no date of the form dd.mm.yyyy";
        QTest::newRow("archive, the first day after the last")
            << QStringList { "--archive", "02.07.2006", "01.07.2006" } << invalid << QDate()
            << QDate() << "the first day comes after the last one";
        QTest::newRow("archive, a day the month does not have")
            << QStringList { "--archive", "26.06.2006", "31.06.2006" } << invalid << QDate()
            << QDate() << "\"31.06.2006\" is no date of the form dd.mm.yyyy";
        QTest::newRow("archive, a date in another form")
            << QStringList { "--archive", "2006-06-26", "28.06.2006" } << invalid << QDate()
            << QDate() << "\"2006-06-26\" is no date of the form dd.mm.yyyy";
        QTest::newRow("archive, one date") << QStringList { "--archive", "26.06.2006" } << invalid
                                           << QDate() << QDate() << kArchiveUsage;
        QTest::newRow("archive, three dates")
            << QStringList { "--archive", "26.06.2006", "27.06.2006", "28.06.2006" } << invalid
            << QDate() << QDate() << kArchiveUsage;
        QTest::newRow("two options")
            << QStringList { "--import", "--archive" } << invalid << QDate() << QDate()
            << "one option at a time, not \"--import --archive\"";
        QTest::newRow("unknown option") << QStringList { "--archiv" } << invalid << QDate()
                                        << QDate() << "unknown option --archiv";
    }

    void parsesTheCommandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, mode);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QString, error);
        const CommandLine command = parseCommandLine(arguments);
        QCOMPARE(int(command.mode), mode);
        QCOMPARE(command.archive.from, from);
        QCOMPARE(command.archive.to, to);
        QCOMPARE(command.error, error);
    }

    void archivesAndPrintsEveryEntry()
    {
        CommandFixture app;
        const QDate today = QDate::currentDate();
        const CommandRun run = runArchiveCommand(app, { "26.06.2006", "28.06.2006" });
        QCOMPARE(run.err, QString());
        QCOMPARE(run.exitCode, int(ExitDone));

        QCOMPARE(run.out.size(), 16);
        QCOMPARE(run.out.first(), QStringLiteral("Отключение зависимостей"));
        const QRegularExpression backup(
            QStringLiteral("^Резервное копирование базы в (\\d\\d\\.\\d\\d\\.\\d{4}\\.mdb)$"));
        const QRegularExpressionMatch named = backup.match(run.out[1]);
        QVERIFY2(named.hasMatch(), qPrintable(run.out[1]));
        QVERIFY(app.folder.exists(named.captured(1)));
        // The backup is named after the day of the run (which may have just turned).
        QVERIFY(named.captured(1).startsWith(writeDayText(today))
            || named.captured(1).startsWith(writeDayText(QDate::currentDate())));
        QCOMPARE(run.out.mid(2, 5),
            (QStringList { "Ждите...", "Открытие резервной базы", "Открытие пустой базы",
                "Открытие рекордсета новой базы", "Перенос данных" }));
        QCOMPARE(run.out.mid(7, 7),
            (QStringList { "Дата: 26.06.2006", "Внос данных за 26.06.2006", "Дата: 27.06.2006",
                "Внос данных за 27.06.2006", "Перенос данных после периода архивации",
                "Перенос имен IP адресов", "Перенесено 5" }));
        QVERIFY2(run.out[14].startsWith(QStringLiteral("Проверка: ")), qPrintable(run.out[14]));
        QCOMPARE(run.out.mid(15), (QStringList { "Архивация базы выполнена!" }));
        QCOMPARE(test::storedRecords(app.databaseFile()),
            (QStringList { summary("2006-06-26", "10.0.0.1", "64.0.0.1", 1, 1),
                summary("2006-06-27", "10.0.0.1", "64.0.0.1", 2, 2),
                record("2006-06-28 12:00:00", "10.0.0.1", "64.0.0.1", 4, 4) }));

        // The folder is free again for the window.
        AppLock window(app.appFolder().lockFile());
        QCOMPARE(window.tryLock(), AppLock::Outcome::Taken);
    }

    void failureExitsOneAndKeepsTheDatabase()
    {
        CommandFixture app;
        app.changeTemplate("CREATE TRIGGER fail BEFORE INSERT ON IPandDomain BEGIN SELECT "
                           "RAISE(ABORT, 'injected failure'); END;");
        const QByteArray before = app.folder.read(kDatabase);
        const CommandRun run = runArchiveCommand(app, { "26.06.2006", "28.06.2006" });
        QCOMPARE(run.exitCode, int(ExitFailed));
        QVERIFY2(isOneLine(run.err), qPrintable(run.err));
        QVERIFY2(run.err.contains(
                     QStringLiteral("перенос имен IP адресов не выполнен: injected failure")),
            qPrintable(run.err));
        QCOMPARE(run.out.last(), QStringLiteral("База base.mdb осталась прежней"));
        QVERIFY(app.folder.read(kDatabase) == before);
        QCOMPARE(app.otherFiles(),
            (QStringList { "fw.log", "virel-traffic.lock", "virel-traffic.write.lock", "vl.ini" }));
    }

    // An open window reads base.mdb, which the run would replace under it: the run
    // refuses and says to use the window's own archive panel.
    void refusedWhileTheFolderIsLocked()
    {
        CommandFixture app;
        const QByteArray before = app.folder.read(kDatabase);
        AppLock window(app.appFolder().lockFile());
        QCOMPARE(window.tryLock(), AppLock::Outcome::Taken);
        const CommandRun run = runArchiveCommand(app, { "26.06.2006", "28.06.2006" });
        QCOMPARE(run.exitCode, int(ExitFolderBusy));
        QCOMPARE(run.out, QStringList());
        QVERIFY2(isOneLine(run.err), qPrintable(run.err));
        QVERIFY2(run.err.contains(QStringLiteral("«Архивация базы»")), qPrintable(run.err));
        QVERIFY(app.folder.read(kDatabase) == before);
        QCOMPARE(app.otherFiles(), (QStringList { "fw.log", "virel-traffic.lock", "vl.ini" }));
    }

    // On a server store the window's connections hold nothing the run needs: the run
    // goes on beside the open window.
    void serverRunsBesideAnOpenWindow()
    {
        ServerCommandFixture app;
        if (!app.isOpen())
            QSKIP("no test server: VIREL_TEST_POSTGRES is not set");
        AppLock window(app.appFolder().lockFile());
        QCOMPARE(window.tryLock(), AppLock::Outcome::Taken);
        const CommandRun run
            = runArguments(app.folder, { "--archive", "26.06.2006", "28.06.2006" });
        QCOMPARE(run.err, QString());
        QCOMPARE(run.exitCode, int(ExitDone));
        QCOMPARE(app.backupSchemas().size(), 1);
        QCOMPARE(app.sortedRecords(),
            (QStringList { summary("2006-06-26", "10.0.0.1", "64.0.0.1", 1, 1),
                summary("2006-06-27", "10.0.0.1", "64.0.0.1", 2, 2),
                record("2006-06-28 12:00:00", "10.0.0.1", "64.0.0.1", 4, 4) }));
    }

    // Only the window's start and --import make base.mdb from the template; archiving
    // one made just now would back up and "archive" nothing and say it was done.
    void refusedWithoutAWorkingDatabase()
    {
        CommandFixture app;
        QVERIFY(QFile::remove(app.databaseFile()));
        const CommandRun run = runArchiveCommand(app, { "26.06.2006", "28.06.2006" });
        QCOMPARE(run.exitCode, int(ExitFailed));
        QCOMPARE(run.out, QStringList());
        QVERIFY2(isOneLine(run.err), qPrintable(run.err));
        QVERIFY2(run.err.contains(app.databaseFile()), qPrintable(run.err));
        QVERIFY(!app.folder.exists(kDatabase));
        QCOMPARE(app.otherFiles(),
            (QStringList { "fw.log", "virel-traffic.lock", "virel-traffic.write.lock", "vl.ini" }));
    }

    void executableArchivesWithoutADisplay()
    {
        CommandFixture app;
        QProcess* process
            = startProgram(this, app.copyProgram(), { "--archive", "26.06.2006", "28.06.2006" });
        QVERIFY(process->waitForFinished(60000));
        QCOMPARE(QString::fromUtf8(process->readAllStandardError()), QString());
        QCOMPARE(process->exitCode(), int(ExitDone));
        const QStringList out = QString::fromUtf8(process->readAllStandardOutput()).split(u'\n');
        QCOMPARE(out.size(), 17);
        QCOMPARE(out[15], QStringLiteral("Архивация базы выполнена!"));
        QCOMPARE(test::storedRecords(app.databaseFile()).size(), 3);

        QProcess* wrongDate
            = startProgram(this, app.copyProgram(), { "--archive", "26.06.2006", "32.06.2006" });
        QVERIFY(wrongDate->waitForFinished(60000));
        QCOMPARE(wrongDate->exitCode(), int(ExitUsage));
        QVERIFY(isOneLine(QString::fromUtf8(wrongDate->readAllStandardError())));
    }

    // The same records archived in base.mdb and on a server store give the same records
    // and the same reports of every kind, over the days summarised and those kept.
    void serverArchiveGivesWhatAFileGives()
    {
        ServerCommandFixture onServer(fiveWeeks());
        if (!onServer.isOpen())
            QSKIP("no test server: VIREL_TEST_POSTGRES is not set");
        CommandFixture inFile(fiveWeeks());
        const QStringList dates { "01.06.2006", "01.07.2006" };
        const CommandRun file = runArguments(inFile.folder, QStringList { "--archive" } + dates);
        QCOMPARE(file.exitCode, int(ExitDone));
        const CommandRun server
            = runArguments(onServer.folder, QStringList { "--archive" } + dates);
        QCOMPARE(server.err, QString());
        QCOMPARE(server.exitCode, int(ExitDone));
        const QString backup = onServer.backupSchemas().value(0);
        QVERIFY2(server.out.value(0).endsWith(
                     archiveDoneText() + u'\n' + archiveServerDoneText(backup) + u'\n'),
            qPrintable(server.out.value(0)));

        QStringList fileRecords = test::storedRecords(inFile.databaseFile());
        fileRecords.sort();
        QVERIFY(fileRecords.filter(QStringLiteral("|Arc|")).size() > 30);
        QCOMPARE(onServer.sortedRecords(), fileRecords);
        for (const char* kind : { "0", "1", "2", "3" }) {
            const QStringList report { "--report", "27.05.2006", "04.07.2006", "--kind", kind };
            const CommandRun fromFile = runArguments(inFile.folder, report);
            QCOMPARE(fromFile.exitCode, int(ExitDone));
            QVERIFY2(fromFile.out.value(0).count(u'\n') > 3,
                qPrintable(fromFile.out.value(0) + fromFile.err));
            const CommandRun fromServer = runArguments(onServer.folder, report);
            QCOMPARE(fromServer.err, QString());
            QCOMPARE(fromServer.out, fromFile.out);
        }
    }

    // A failing run on a server exits 1 and says the server's tables are unchanged.
    void serverFailureExitsOne()
    {
        ServerCommandFixture app;
        if (!app.isOpen())
            QSKIP("no test server: VIREL_TEST_POSTGRES is not set");
        app.connect().runScript(
            "CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ "
            "BEGIN RAISE EXCEPTION 'refused'; END $$; CREATE TRIGGER refuse "
            "BEFORE INSERT ON Statistic FOR EACH ROW EXECUTE FUNCTION refuse()");
        const QStringList before = app.liveState();
        const CommandRun run
            = runArguments(app.folder, { "--archive", "26.06.2006", "28.06.2006" });
        QCOMPARE(run.exitCode, int(ExitFailed));
        QVERIFY2(
            run.err.contains(QStringLiteral(
                "архивация не выполнена, таблицы базы на сервере не изменены: перенос данных за "
                "26.06.2006 не выполнен: ")),
            qPrintable(run.err));
        QCOMPARE(app.liveState(), before);
        QCOMPARE(app.backupSchemas(), QStringList());
    }

    // The real program on a server store, killed at each moment its run passes through
    // (crash points) and killed from outside as its Log lines show it summarising, copying
    // the records kept and checking: the live store is then exactly the old one with no
    // backup, or exactly the archived one with its backup, never a part; and the next run
    // ends in the archived store.
    void killedServerRunLeavesTheStoreWhole_data()
    {
        QTest::addColumn<QByteArray>("crashAt");
        QTest::addColumn<QString>("killAtLine");
        QTest::addColumn<bool>("archived");
        QTest::newRow("transaction begun")
            << QByteArray("archive-server-began") << QString() << false;
        QTest::newRow("partitions moved to the backup")
            << QByteArray("archive-backed-up") << QString() << false;
        QTest::newRow("a day summarised") << QByteArray("archive-day-stored") << QString() << false;
        QTest::newRow("checked, before the commit")
            << QByteArray("archive-server-checked") << QString() << false;
        QTest::newRow("committed") << QByteArray("archive-committed") << QString() << true;
        QTest::newRow("killed while summarising")
            << QByteArray() << QStringLiteral("Дата: 15.06.2006") << false;
        QTest::newRow("killed while copying the records kept")
            << QByteArray() << QStringLiteral("Перенос данных после периода архивации") << false;
        QTest::newRow("killed while checking")
            << QByteArray() << QStringLiteral("Перенос имен IP адресов") << false;
    }

    void killedServerRunLeavesTheStoreWhole()
    {
        QFETCH(QByteArray, crashAt);
        QFETCH(QString, killAtLine);
        QFETCH(bool, archived);
        const QStringList arguments { "--archive", "01.06.2006", "01.07.2006" };
        // What a run that is not killed makes of the same records, once for every row.
        if (!m_largeStoreArchived) {
            ServerCommandFixture reference { QStringList() };
            if (!reference.isOpen())
                QSKIP("no test server: VIREL_TEST_POSTGRES is not set");
            fillLargeStore(reference);
            const StoreFigures before = figuresOf(reference);
            QCOMPARE(runArguments(reference.folder, arguments).exitCode, int(ExitDone));
            m_largeStoreArchived = { before, figuresOf(reference) };
            QVERIFY(m_largeStoreArchived->second.records < before.records);
        }
        const auto& [old, done] = *m_largeStoreArchived;

        ServerCommandFixture app { QStringList() };
        fillLargeStore(app);
        QProcess* killed = startProgram(this, app.copyProgram(), arguments, crashAt);
        QByteArray out;
        if (!killAtLine.isEmpty()) {
            while (!out.contains(killAtLine.toUtf8()) && killed->waitForReadyRead(60000))
                out += killed->readAllStandardOutput();
            QVERIFY2(out.contains(killAtLine.toUtf8()), out.constData());
            killed->kill();
        }
        QVERIFY(killed->waitForFinished(60000));
        QCOMPARE(killed->exitStatus(), QProcess::CrashExit);

        const StoreFigures afterKill = figuresOf(app);
        const StoreFigures& expected = archived ? done : old;
        QVERIFY2(afterKill.sameRecords(expected) && afterKill.backups == (archived ? 1 : 0),
            qPrintable(QStringLiteral("after the kill: %1; expected %2")
                           .arg(afterKill.describe(), expected.describe())));

        QProcess* next = startProgram(this, app.copyProgram(), arguments);
        QVERIFY(next->waitForFinished(120000));
        QCOMPARE(QString::fromUtf8(next->readAllStandardError()), QString());
        QCOMPARE(next->exitCode(), int(ExitDone));
        const StoreFigures afterNext = figuresOf(app);
        QVERIFY2(afterNext.sameRecords(done), qPrintable(afterNext.describe()));
        QCOMPARE(afterNext.backups, archived ? 2 : 1);
    }

    // The program stopped dead at each moment a run passes through, as by a power cut or
    // kill -9, once or several times in a row: base.mdb is whole, openable and either the
    // old or the new database, and the next run removes everything the dead ones left.
    void killedRunLeavesTheDatabaseWhole_data()
    {
        QTest::addColumn<QByteArray>("moment");
        QTest::addColumn<int>("kills");
        QTest::addColumn<bool>("superJournal");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("backup made") << QByteArray("archive-backed-up") << 1 << false << false;
        QTest::newRow("backup made, three runs killed in a row")
            << QByteArray("archive-backed-up") << 3 << false << false;
        QTest::newRow("a day stored") << QByteArray("archive-day-stored") << 1 << false << false;
        // As a kill part-way through the commit of a run that wrote both databases left it.
        QTest::newRow("a super-journal beside the new database")
            << QByteArray("archive-day-stored") << 1 << true << false;
        QTest::newRow("a pair copied") << QByteArray("archive-pair-copied") << 1 << false << false;
        QTest::newRow("new database committed")
            << QByteArray("archive-committed") << 1 << false << false;
        QTest::newRow("new database in place")
            << QByteArray("archive-replaced") << 1 << false << true;
    }

    void killedRunLeavesTheDatabaseWhole()
    {
        QFETCH(QByteArray, moment);
        QFETCH(int, kills);
        QFETCH(bool, superJournal);
        QFETCH(bool, replaced);
        CommandFixture app;
        const QByteArray before = app.folder.read(kDatabase);
        const QStringList recordsBefore = test::storedRecords(app.databaseFile());
        const QStringList archived { summary("2006-06-26", "10.0.0.1", "64.0.0.1", 1, 1),
            record("2006-06-27 12:00:00", "10.0.0.1", "64.0.0.1", 2, 2),
            record("2006-06-28 12:00:00", "10.0.0.1", "64.0.0.1", 4, 4) };

        for (int kill = 0; kill < kills; ++kill) {
            QProcess* killed = startProgram(
                this, app.copyProgram(), { "--archive", "26.06.2006", "27.06.2006" }, moment);
            QVERIFY(killed->waitForFinished(60000));
            QCOMPARE(killed->exitStatus(), QProcess::CrashExit);
            QCOMPARE(stateOf(app, before, archived), replaced ? Whole::Archived : Whole::Before);
        }
        if (superJournal)
            app.folder.write(QStringLiteral("base.mdb.archiving-mj0A1B2C3D"),
                app.folder.file(QStringLiteral("base.mdb.archiving-journal")).toUtf8());

        QProcess* next
            = startProgram(this, app.copyProgram(), { "--archive", "26.06.2006", "27.06.2006" });
        QVERIFY(next->waitForFinished(60000));
        QCOMPARE(QString::fromUtf8(next->readAllStandardError()), QString());
        QCOMPARE(next->exitCode(), int(ExitDone));
        QCOMPARE(test::storedRecords(app.databaseFile()), archived);

        // One backup of the database as it was before, and a second (of the database the
        // dead run put in place) only when that run had replaced base.mdb already.
        QStringList backups;
        for (const QString& name : app.otherFiles()) {
            if (name.endsWith(QStringLiteral(".mdb")))
                backups << name;
            else
                QVERIFY2((QStringList { "fw.log", "virel-traffic", "virel-traffic.lock",
                              "virel-traffic.write.lock", "vl.ini" })
                             .contains(name),
                    qPrintable(name));
        }
        QCOMPARE(backups.size(), replaced ? 2 : 1);
        QCOMPARE(std::count_if(backups.begin(), backups.end(),
                     [&](const QString& name) {
                         return test::storedRecords(app.folder.file(name)) == recordsBefore;
                     }),
            1);
    }

    // Reports read base.mdb, one after another, while a run dies part-way through: each
    // ends as it would alone (its report, or busy), and base.mdb is whole and as it was.
    void reportsReadingWhileARunDiesAreUnharmed_data()
    {
        QTest::addColumn<QByteArray>("moment");
        QTest::newRow("backup made") << QByteArray("archive-backed-up");
        QTest::newRow("a day stored") << QByteArray("archive-day-stored");
        QTest::newRow("new database committed") << QByteArray("archive-committed");
    }

    void reportsReadingWhileARunDiesAreUnharmed()
    {
        QFETCH(QByteArray, moment);
        CommandFixture app;
        const QByteArray before = app.folder.read(kDatabase);
        const QString program = app.copyProgram();
        const QStringList reportArguments { "--report", "26.06.2006", "28.06.2006" };
        QProcess* alone = startProgram(this, program, reportArguments);
        QVERIFY(alone->waitForFinished(60000));
        QCOMPARE(alone->exitCode(), int(ExitDone));
        const QByteArray report = alone->readAllStandardOutput();
        QVERIFY(!report.isEmpty());

        QStringList ends;
        QProcess* reader = startProgram(this, program, reportArguments);
        const auto collect = [&] {
            const QByteArray out = reader->readAllStandardOutput();
            if (reader->exitCode() == int(ExitDone))
                ends << (out == report ? QStringLiteral("report") : QStringLiteral("other"));
            else
                ends << QString::number(reader->exitCode());
        };
        QProcess* run
            = startProgram(this, program, { "--archive", "26.06.2006", "27.06.2006" }, moment);
        while (!run->waitForFinished(2)) {
            // Without an event loop a process's end is seen only when it is waited for.
            if (reader->state() == QProcess::NotRunning || reader->waitForFinished(0)) {
                collect();
                reader = startProgram(this, program, reportArguments);
            }
        }
        QCOMPARE(run->exitStatus(), QProcess::CrashExit);
        QVERIFY(reader->waitForFinished(60000));
        collect();
        for (const QString& end : ends)
            QVERIFY2(end == QLatin1String("report") || end == QString::number(ExitFolderBusy),
                qPrintable(ends.join(u' ')));
        QCOMPARE(stateOf(app, before, {}), Whole::Before);
    }

    // Killed from outside at whatever point the run has reached when it reports its
    // third day.
    void runKilledFromOutsideLeavesTheDatabaseWhole()
    {
        QStringList records;
        for (int day = 1; day <= 30; ++day)
            for (int i = 0; i < 200; ++i)
                records << record(QStringLiteral("2006-06-%1 %2:00:00")
                                      .arg(day, 2, 10, QLatin1Char('0'))
                                      .arg(i % 24, 2, 10, QLatin1Char('0')),
                    QStringLiteral("10.0.%1.%2").arg(day).arg(i % 50), QStringLiteral("64.0.0.1"),
                    i, i);
        CommandFixture app(records, 600);
        const QByteArray before = app.folder.read(kDatabase);

        QProcess* process
            = startProgram(this, app.copyProgram(), { "--archive", "01.06.2006", "30.06.2006" });
        QByteArray out;
        while (!out.contains(QByteArrayLiteral("Дата: 03.06.2006"))
            && process->state() != QProcess::NotRunning) {
            process->waitForReadyRead(1000);
            out += process->readAllStandardOutput();
        }
        process->kill();
        QVERIFY(process->waitForFinished(60000));
        const Whole state = stateOf(app, before, {});
        QVERIFY(state == Whole::Before
            || (state == Whole::Neither
                && test::integrityOf(app.databaseFile()) == QLatin1String("ok")
                && test::storedRecords(app.databaseFile())
                       .first()
                       .contains(QStringLiteral("|Arc|"))));
    }

    // A program of its own (the main window, on the offscreen platform) has base.mdb
    // open, its grid reading, while a run would rename the new database over it: the
    // run must not leave that process on a log the new file takes over by name. It
    // waits, then fails with base.mdb whole and as it was; once the program is gone
    // (killed, its log left behind), the next run goes through on a sound file.
    void programKeepingTheDatabaseOpenStopsTheReplacement()
    {
        CommandFixture app;
        auto* window = new QProcess(this);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        window->setProcessEnvironment(environment);
        window->start(app.copyProgram(), {});
        QVERIFY(window->waitForStarted(60000));
        // Its connections keep the log's index beside base.mdb while they are open.
        QTRY_VERIFY_WITH_TIMEOUT(app.folder.exists(QStringLiteral("base.mdb-shm")), 60000);

        const QDate from(2006, 6, 26);
        const QDate to(2006, 6, 28);
        const test::ArchiveResult refused = test::archive(app, from, to);
        QVERIFY(!refused.outcome.replaced);
        QVERIFY2(
            archiveFailureText(refused.outcome).contains(QStringLiteral("open in another program")),
            qPrintable(archiveFailureText(refused.outcome)));
        QCOMPARE(window->state(), QProcess::Running);
        QCOMPARE(test::integrityOf(app.databaseFile()), QStringLiteral("ok"));
        QCOMPARE(test::storedRecords(app.databaseFile()), CommandFixture::threeDays());

        window->kill();
        QVERIFY(window->waitForFinished(60000));
        const test::ArchiveResult run = test::archive(app, from, to);
        QVERIFY2(run.outcome.replaced, qPrintable(archiveFailureText(run.outcome)));
        QCOMPARE(test::integrityOf(app.databaseFile()), QStringLiteral("ok"));
        QCOMPARE(test::storedRecords(app.databaseFile()).size(), 3);
        QVERIFY(!app.folder.exists(QStringLiteral("base.mdb-wal")));
    }
};

QTEST_GUILESS_MAIN(TestArchiveCommand)
#include "tst_archivecommand.moc"
