/*
 * Runs --names inside the test process through runCommand, against a scratch app folder and a
 * scripted resolver, so neither a window nor a network is needed. Tests of the run build a
 * NamesFixture, spoil one thing about the store or its lock where a failure is wanted, call run(),
 * and then compare the exit code, the two text streams and the records read back by records(). The
 * expected texts also pin the order of the work: destination pairs first, then source pairs, then
 * the replacement. The server row is skipped when no test server can be reached.
 */
#include "core/MainSettings.h"
#include "shell/AppLock.h"
#include "shell/CommandLine.h"
#include "shell/CommandRunner.h"
#include "store/Database.h"
#include "store/ResultSet.h"
#include "store/Schema.h"

#include "ScratchServer.h"
#include "ScriptedResolver.h"
#include "TestFolder.h"

#include <QtTest>

#include <memory>

using namespace virel;

namespace {

// The two streams are kept apart, so that a test can ask for the counts on one and for a single
// failure line on the other.
struct CommandRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// An app folder with a configured vl.ini and a base.mdb holding two records; with
// `onServer`, a database.ini naming a scratch schema that holds them instead.
struct NamesFixture {
    test::TestFolder folder;
    test::ScriptedResolver resolver;
    // Null for a file store. store() chooses by this pointer, so the constructor has to set it
    // before its first call of store().
    std::unique_ptr<test::ScratchServer> server;

    // When the scratch server does not open, the constructor stops early: no database.ini, no
    // records and no scripted names. A test that asks for a server has to check server->isOpen()
    // before it calls run().
    explicit NamesFixture(bool onServer = false)
    {
        MainSettings settings;
        settings.logPath = folder.file(QStringLiteral("fw.log"));
        saveMainSettingsFile(folder.appFolder().settingsFile(), settings);
        if (onServer) {
            server = std::make_unique<test::ScratchServer>();
            if (!server->isOpen())
                return;
            folder.write(QStringLiteral("database.ini"), server->address().toUtf8());
        } else {
            // The handle lives only in this block, so the file is closed again before openStore()
            // opens the same store below.
            Database file = Database::open(
                folder.appFolder().databaseFile(), Database::OpenMode::CreateIfMissing);
            createSchema(file);
        }
        // The server branch creates no tables itself: the insert below relies on openStore()
        // having put them in place.
        Database database = openStore(store(), {});
        database.runScript("insert into Statistic (date, connsrcip, conndestip) values "
                           "('2006-06-26 10:00:00', '192.168.1.5', '10.0.0.1'), "
                           "('2006-06-26 10:00:01', '192.168.1.6', '10.0.0.2')");
        // One source and one destination, both of the first record, get names. The second record
        // keeps two nameless addresses, which shows what a run does with lookups that find
        // nothing.
        resolver.setName(QStringLiteral("10.0.0.1"), "gw.lan");
        resolver.setName(QStringLiteral("192.168.1.5"), "pc5");
    }

    StoreLocation store() const
    {
        return server ? StoreLocation::server(server->address())
                      : StoreLocation::file(folder.appFolder().databaseFile());
    }

    // writerWait is how long the command may wait for the writer lock; a test that holds the lock
    // passes a short one so as not to sit out the default.
    CommandRun run(std::chrono::milliseconds writerWait = kWriterLockWait)
    {
        CommandRun run;
        QTextStream out(&run.out);
        QTextStream err(&run.err);
        run.exitCode = runCommand(parseCommandLine({ QStringLiteral("--names") }),
            folder.appFolder(), out, err, resolver, writerWait);
        // The streams write into run's own strings, so anything they still hold has to arrive
        // there before run is returned.
        out.flush();
        err.flush();
        return run;
    }

    // Reads over a connection of its own, so it sees what the command left in the store and not
    // the state of an open transaction. Ordering by id lets tests compare by position, one "source
    // destination" text a record.
    QStringList records()
    {
        Database database = Database::connect(store());
        QStringList values;
        const ResultSet rows = ResultSet::query(
            database, "select connsrcip || ' ' || conndestip from Statistic order by id");
        for (const QVariantList& row : rows.rows())
            values << row[0].toString();
        return values;
    }

    // Makes updates of Statistic abort with "disk full" while inserts into the pairs table still
    // work, so the discovery succeeds and the replacement fails. For the file store only: it opens
    // the database file directly, and RAISE is SQLite's.
    void failUpdates()
    {
        Database database = Database::open(folder.appFolder().databaseFile());
        database.runScript("CREATE TRIGGER fail BEFORE UPDATE ON Statistic "
                           "BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
    }
};

} // namespace

class TestNamesCommand : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parsesTheOption();
    void namesAndReplacesWithoutAWindow_data();
    void namesAndReplacesWithoutAWindow();
    void refusesAFolderInUse();
    void failsWithOneLine();
    void discoveryThatCannotStoreFails_data();
    void discoveryThatCannotStoreFails();
    void refusesAFolderWithoutADatabase();
};

void TestNamesCommand::parsesTheOption()
{
    QCOMPARE(parseCommandLine({ QStringLiteral("--names") }).mode, CommandMode::Names);
    QVERIFY(usageText().contains(QStringLiteral("--names")));
}

void TestNamesCommand::namesAndReplacesWithoutAWindow_data()
{
    QTest::addColumn<bool>("onServer");
    QTest::newRow("base.mdb") << false;
    QTest::newRow("server that database.ini names") << true;
}

void TestNamesCommand::namesAndReplacesWithoutAWindow()
{
    QFETCH(bool, onServer);
    NamesFixture fixture(onServer);
    // This has to come before run(), since a fixture without its server was left half built.
    if (onServer && !fixture.server->isOpen())
        QSKIP("VIREL_TEST_POSTGRES names no test server");
    const CommandRun first = fixture.run();
    QCOMPARE(first.err, QString());
    QCOMPARE(first.exitCode, int(ExitDone));
    QCOMPARE(first.out,
        QStringLiteral("Добавлено пар для адресов назначения 1\n"
                       "Добавлено пар для адресов источника 2\n"
                       "Заменено адресов на имена 2\n"));
    QCOMPARE(fixture.records(), (QStringList { "pc5 gw.lan", "192.168.1.6 10.0.0.2" }));

    // Everything known now: the destination without a name is asked again, in vain.
    const CommandRun second = fixture.run();
    QCOMPARE(second.exitCode, int(ExitDone));
    QCOMPARE(second.out,
        QStringLiteral("Добавлено пар для адресов назначения 0\n"
                       "Добавлено пар для адресов источника 0\n"
                       "Заменено адресов на имена 0\n"));
    QCOMPARE(fixture.records(), (QStringList { "pc5 gw.lan", "192.168.1.6 10.0.0.2" }));
    // The server store needs no base.mdb, and none is made.
    QCOMPARE(QFileInfo::exists(fixture.folder.appFolder().databaseFile()), !onServer);
}

void TestNamesCommand::refusesAFolderInUse()
{
    NamesFixture fixture;
    AppLock import(AppLock::writerLockFile(fixture.folder.appFolder()));
    // Without the lock really held here, the run below would simply succeed and the test would
    // prove nothing about a busy folder.
    QCOMPARE(import.tryLock(), AppLock::Outcome::Taken);
    const CommandRun run = fixture.run(std::chrono::milliseconds(50));
    QCOMPARE(run.exitCode, int(ExitFolderBusy));
    QCOMPARE(run.err.count(u'\n'), 1);
    // No address was asked for, so the refusal came before the lookups and not after them.
    QVERIFY(fixture.resolver.asked().isEmpty());
}

void TestNamesCommand::failsWithOneLine()
{
    NamesFixture fixture;
    fixture.failUpdates();
    const CommandRun run = fixture.run();
    QCOMPARE(run.exitCode, int(ExitFailed));
    QVERIFY(run.err.endsWith(u'\n'));
    // Together with the ending checked above, one line break in all means exactly one line.
    QCOMPARE(run.err.count(u'\n'), 1);
    QVERIFY2(run.err.contains(QStringLiteral("disk full")), qPrintable(run.err));
    // The pairs found before the failure stay.
    QVERIFY(run.out.startsWith(QStringLiteral("Добавлено пар для адресов назначения 1\n")));
    QCOMPARE(fixture.records(), (QStringList { "192.168.1.5 10.0.0.1", "192.168.1.6 10.0.0.2" }));
}

void TestNamesCommand::discoveryThatCannotStoreFails_data()
{
    // The address whose pair the trigger refuses; empty refuses all of them.
    QTest::addColumn<QString>("refused");
    QTest::addColumn<QStringList>("pairsStored");
    QTest::addColumn<QString>("added");

    QTest::newRow("every pair refused")
        << QString() << QStringList {}
        << QStringLiteral("Добавлено пар для адресов назначения 0\n"
                          "Добавлено пар для адресов источника 0\n");
    QTest::newRow("one pair refused")
        << QStringLiteral("192.168.1.6") << QStringList { "10.0.0.1=gw.lan", "192.168.1.5=pc5" }
        << QStringLiteral("Добавлено пар для адресов назначения 1\n"
                          "Добавлено пар для адресов источника 1\n");
}

// The pairs that could be stored stay; the records keep their addresses, since the
// replacement does not run after a discovery that failed.
void TestNamesCommand::discoveryThatCannotStoreFails()
{
    QFETCH(QString, refused);
    QFETCH(QStringList, pairsStored);
    QFETCH(QString, added);

    NamesFixture fixture;
    {
        Database database = Database::open(fixture.folder.appFolder().databaseFile());
        const QByteArray trigger
            = QStringLiteral("CREATE TRIGGER fail BEFORE INSERT ON IPandDomain WHEN %1 "
                             "BEGIN SELECT RAISE(ABORT, 'disk full'); END;")
                  .arg(refused.isEmpty() ? QStringLiteral("1")
                                         : QStringLiteral("NEW.RealIP = '%1'").arg(refused))
                  .toUtf8();
        database.runScript(trigger.toStdString());
    }
    const CommandRun run = fixture.run();
    QCOMPARE(run.exitCode, int(ExitFailed));
    QVERIFY2(run.err.endsWith(u'\n') && run.err.count(u'\n') == 1, qPrintable(run.err));
    QVERIFY2(run.err.contains(QStringLiteral("disk full")), qPrintable(run.err));
    // The whole output is compared, so a third line with the count of replacements would fail the
    // test.
    QCOMPARE(run.out, added);
    QCOMPARE(fixture.records(), (QStringList { "192.168.1.5 10.0.0.1", "192.168.1.6 10.0.0.2" }));

    Database database = Database::open(fixture.folder.appFolder().databaseFile());
    QStringList pairs;
    // By id the pairs come in the order they were stored, which is why the destination's gw.lan
    // stands before the source's pc5 in the expected list.
    const ResultSet rows = ResultSet::query(
        database, "select RealIP || '=' || DomainName from IPandDomain order by id");
    for (const QVariantList& row : rows.rows())
        pairs << row[0].toString();
    QCOMPARE(pairs, pairsStored);
}

// Only the window's start and --import make base.mdb: naming a database made just now
// from the template would name nothing and say it was done.
void TestNamesCommand::refusesAFolderWithoutADatabase()
{
    NamesFixture fixture;
    const AppFolder app = fixture.folder.appFolder();
    // The filled database becomes the template, so a command that fell back on the template would
    // find records to name. The checks below show that it neither copies the file nor asks the
    // resolver.
    QVERIFY(QFile::rename(app.databaseFile(), app.emptyDatabaseFile()));
    const CommandRun run = fixture.run();
    QCOMPARE(run.exitCode, int(ExitFailed));
    QCOMPARE(run.out, QString());
    QCOMPARE(run.err.count(u'\n'), 1);
    QVERIFY2(run.err.contains(app.databaseFile()), qPrintable(run.err));
    QVERIFY(!QFile::exists(app.databaseFile()));
    QVERIFY(fixture.resolver.asked().isEmpty());
}

// Runs on a QCoreApplication, so the command is also shown to work without any GUI application
// object.
QTEST_GUILESS_MAIN(TestNamesCommand)
#include "tst_namescommand.moc"
