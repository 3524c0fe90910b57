#include "naming/AddressReplacement.h"
#include "naming/NamingTexts.h"

#include "store/DaySummaries.h"
#include "store/ResultSet.h"
#include "store/server/TrafficChange.h"

#include "NamingFixture.h"
#include "StopAfterLooks.h"

#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include <sqlite3.h>

using namespace virel;
using test::AddressPair;

using Pairs = QList<AddressPair>;

Q_DECLARE_METATYPE(GroupBound)

namespace {

struct Run {
    int pairsReplaced = -1;
    QString failure;
    QStringList titles;
};

// One run to its end on this thread, as --names runs it, with every title it shows.
Run replace(Database& database, const GroupBound& bound = GroupBound::ofTime())
{
    Run run;
    InlineJobControl control([&run](const QString& text) { run.titles << text; });
    const ReplacementResult result = replaceAddresses(database, control, bound);
    run.pairsReplaced = result.pairsReplaced;
    run.failure = result.failure ? namingFailureText(*result.failure) : QString();
    return run;
}

// SQL NULL in the tables of matchesOneUpdatePerPair.
const QString kNull = QStringLiteral("<null>");

QVariant valueOf(const QString& text)
{
    return text == kNull ? QVariant() : QVariant(text);
}

void addValues(Database& database, const Pairs& records, const Pairs& pairs)
{
    for (const auto& [source, destination] : records)
        database.execute("insert into Statistic (date, conn, connsrcip, conndestip, origsent, "
                         "termsent) values ('2006-06-26 10:00:00', 'open', ?, ?, 3, 5)",
            { valueOf(source), valueOf(destination) });
    for (const auto& [address, name] : pairs)
        database.execute("insert into IPandDomain (RealIP, DomainName) values (?, ?)",
            { valueOf(address), valueOf(name) });
}

// The records' two fields, as both engines read them.
QStringList recordFields(Database& database)
{
    QStringList rows;
    const ResultSet result = ResultSet::query(database,
        "select coalesce(connsrcip, '<null>'), coalesce(conndestip, '<null>') from Statistic "
        "order by id");
    for (const QVariantList& row : result.rows())
        rows << row[0].toString() + u'=' + row[1].toString();
    return rows;
}

// What a test compares after a run: the records' two fields and both summary tables.
QStringList contents(Database& database)
{
    QStringList rows;
    for (const char* sql :
        { "select ifnull(connsrcip, '<null>'), ifnull(conndestip, '<null>') from Statistic "
          "order by id",
            "select day || ' ' || address, records || ' ' || origsent from SourceDay "
            "order by 1 collate binary",
            "select day || ' ' || address, records || ' ' || origsent from DestinationDay "
            "order by 1 collate binary" }) {
        const ResultSet result = ResultSet::query(database, sql);
        for (const QVariantList& row : result.rows())
            rows << row[0].toString() + u'=' + row[1].toString();
        rows << QStringLiteral("--");
    }
    return rows;
}

// The replacement as plainly stated, for comparison: each pair in the order of its
// name, one update of all records per field, in one transaction, with the summaries
// kept by the triggers record by record. The values stay in the pair table, so a
// missing address (NULL) equals nothing. The pairs that rewrote records.
int replaceOnePairAtATime(Database& database)
{
    const ResultSet ids = ResultSet::query(database,
        "select id from IPandDomain where DomainName <> '' "
        "and DomainName <> RealIP collate binary order by DomainName, id");
    int replaced = 0;
    database.runScript("begin");
    for (const QVariantList& row : ids.rows()) {
        bool rewrote = false;
        for (const char* column : { "conndestip", "connsrcip" }) {
            const std::string name = column;
            database.execute("update Statistic set " + name
                    + " = (select DomainName from IPandDomain where id = ?1) where " + name
                    + " = (select RealIP from IPandDomain where id = ?1) collate binary",
                { row[0] });
            rewrote = rewrote || database.changes() > 0;
        }
        replaced += rewrote ? 1 : 0;
    }
    database.runScript("commit");
    return replaced;
}

// The variable that makes this program, started again by the kill test, run one
// replacement over the file it names (two pairs to a group) instead of the tests.
constexpr const char* kChildVariable = "VIREL_TEST_REPLACE_FILE";

int replaceInChild(const QString& file)
{
    Database database = Database::open(file);
    InlineJobControl control;
    return replaceAddresses(database, control, GroupBound::ofPairs(2)).failure ? 1 : 0;
}

// A clock that moves on by `step` each time it is read: each pair of a replacement
// takes that long.
GroupBound::Clock steppingClock(std::chrono::milliseconds step)
{
    return [step, reads = std::make_shared<int>(0)] {
        return GroupBound::TimePoint() + step * (*reads)++;
    };
}

} // namespace

class TestAddressReplacement : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rewritesRecords_data();
    void rewritesRecords();
    void matchesOneUpdatePerPair_data();
    void matchesOneUpdatePerPair();
    void serverStoreMatchesTheFile_data() { matchesOneUpdatePerPair_data(); }
    void serverStoreMatchesTheFile();
    void aRunAfterAStopEndsAsOneRun_data() { matchesOneUpdatePerPair_data(); }
    void aRunAfterAStopEndsAsOneRun();
    void secondRunChangesNothing();
    void showsProgressEveryEleventhPair();
    void keepsTheGroupsBeforeAFailure_data();
    void keepsTheGroupsBeforeAFailure();
    void aKillKeepsWholeGroups_data();
    void aKillKeepsWholeGroups();
};

void TestAddressReplacement::rewritesRecords_data()
{
    QTest::addColumn<Pairs>("records"); // (source, destination)
    QTest::addColumn<Pairs>("pairs"); // (address, name)
    QTest::addColumn<Pairs>("after");
    QTest::addColumn<int>("replaced");

    QTest::newRow("address and not its longer neighbour")
        << Pairs { { "10.0.0.5", "10.0.0.50" }, { "10.0.0.50", "10.0.0.5" },
               { "10.0.0.5", "10.0.0.5" } }
        << Pairs { { "10.0.0.5", "pc5" } }
        << Pairs { { "pc5", "10.0.0.50" }, { "10.0.0.50", "pc5" }, { "pc5", "pc5" } } << 1;
    QTest::newRow("name with an apostrophe")
        << Pairs { { "10.0.0.5", "10.0.0.1" } } << Pairs { { "10.0.0.5", "o'brien's pc" } }
        << Pairs { { "o'brien's pc", "10.0.0.1" } } << 1;
    QTest::newRow("name equal to its address")
        << Pairs { { "10.0.0.5", "10.0.0.1" } } << Pairs { { "10.0.0.5", "10.0.0.5" } }
        << Pairs { { "10.0.0.5", "10.0.0.1" } } << 0;
    QTest::newRow("empty name passed over")
        << Pairs { { "10.0.0.5", "10.0.0.1" } } << Pairs { { "10.0.0.5", "" } }
        << Pairs { { "10.0.0.5", "10.0.0.1" } } << 0;
    QTest::newRow("two names for one address: the first name wins")
        << Pairs { { "10.0.0.5", "10.0.0.5" } }
        << Pairs { { "10.0.0.5", "zeta" }, { "10.0.0.5", "Alpha" } }
        << Pairs { { "Alpha", "Alpha" } } << 1;
    // Pairs go in order of their names; a name that is another pair's address is
    // rewritten again by that pair when it comes later.
    QTest::newRow("chain in name order") << Pairs { { "10.0.0.5", "10.0.0.7" } }
                                         << Pairs { { "10.0.0.5", "1host" }, { "1host", "zz" } }
                                         << Pairs { { "zz", "10.0.0.7" } } << 2;
    QTest::newRow("letter case counts")
        << Pairs { { "1a2", "1A2" } } << Pairs { { "1a2", "named" } }
        << Pairs { { "named", "1A2" } } << 1;
    QTest::newRow("no pairs") << Pairs { { "10.0.0.5", "10.0.0.1" } } << Pairs {}
                              << Pairs { { "10.0.0.5", "10.0.0.1" } } << 0;
}

void TestAddressReplacement::rewritesRecords()
{
    QFETCH(Pairs, records);
    QFETCH(Pairs, pairs);
    QFETCH(Pairs, after);
    QFETCH(int, replaced);

    for (const int pairsPerGroup : { 1, 100 }) {
        test::NamingFixture fixture;
        fixture.addRecords(records);
        fixture.addPairs(pairs);
        const Run run = replace(fixture.database(), GroupBound::ofPairs(pairsPerGroup));
        QCOMPARE(run.failure, QString());
        QCOMPARE(test::pairTexts(fixture.records()), test::pairTexts(after));
        QCOMPARE(run.pairsReplaced, replaced);
        QCOMPARE(test::pairTexts(fixture.pairs()), test::pairTexts(pairs));
        // The names' day summaries took in their addresses' rows.
        QCOMPARE(daysThatDisagree(fixture.database()), QStringList());
        QCOMPARE(ResultSet::query(fixture.database(), "select sum(records) from DestinationDay")
                     .value(0, 0)
                     .toInt(),
            records.size());
    }
}

void TestAddressReplacement::matchesOneUpdatePerPair_data()
{
    QTest::addColumn<Pairs>("records"); // (source, destination), kNull for NULL
    QTest::addColumn<Pairs>("pairs"); // (address, name)

    QTest::newRow("exact address, not a longer or padded one")
        << Pairs { { "10.0.0.5", "10.0.0.50" }, { "10.0.0.50", "110.0.0.5" },
               { " 10.0.0.5", "10.0.0.5 " }, { "10.0.0.5", "10.0.0.5" } }
        << Pairs { { "10.0.0.5", "pc5" }, { "10.0.0.50", "pc50" } };
    QTest::newRow("letter case, Latin and Cyrillic")
        << Pairs { { "host-a", "HOST-A" }, { "сервер", "СЕРВЕР" }, { "Host-A", "сервер" } }
        << Pairs { { "host-a", "named-a" }, { "СЕРВЕР", "named-s" }, { "Сервер", "named-x" } };
    QTest::newRow("addresses in both fields, across groups")
        << Pairs { { "10.0.0.1", "10.0.0.2" }, { "10.0.0.2", "10.0.0.1" },
               { "10.0.0.3", "10.0.0.3" }, { "10.0.0.4", "10.0.0.1" }, { "10.0.0.9", "10.0.0.9" } }
        << Pairs { { "10.0.0.1", "h1" }, { "10.0.0.2", "h2" }, { "10.0.0.3", "h3" },
               { "10.0.0.4", "h4" }, { "10.0.0.5", "h5" } };
    QTest::newRow("a name equal to an address")
        << Pairs { { "10.0.0.2", "10.0.0.1" }, { "10.0.0.1", "10.0.0.3" }, { "10.0.0.3", "b-host" },
               { "b-host", "10.0.0.2" } }
        << Pairs { { "10.0.0.2", "10.0.0.1" }, { "10.0.0.1", "a-host" }, { "10.0.0.3", "10.0.0.3" },
               { "b-host", "c-host" }, { "10.0.0.3", "b-host" }, { "10.0.0.1", "z-host" } };
    QTest::newRow("NULLs and empty texts")
        << Pairs { { kNull, "10.0.0.1" }, { "10.0.0.1", kNull }, { "", "10.0.0.9" },
               { kNull, kNull } }
        << Pairs { { kNull, "no-address" }, { "10.0.0.9", kNull }, { "10.0.0.1", "" },
               { "10.0.0.1", "h1" } };
}

void TestAddressReplacement::matchesOneUpdatePerPair()
{
    QFETCH(Pairs, records);
    QFETCH(Pairs, pairs);

    test::NamingFixture reference;
    addValues(reference.database(), records, pairs);
    const int replacedByReference = replaceOnePairAtATime(reference.database());
    const QStringList expected = contents(reference.database());
    QCOMPARE(daysThatDisagree(reference.database()), QStringList());

    for (const GroupBound& bound : { GroupBound::ofPairs(1), GroupBound::ofPairs(2),
             GroupBound::ofPairs(100), GroupBound::ofTime() }) {
        test::NamingFixture fixture;
        addValues(fixture.database(), records, pairs);
        const Run run = replace(fixture.database(), bound);
        QCOMPARE(run.failure, QString());
        QCOMPARE(contents(fixture.database()), expected);
        QCOMPARE(run.pairsReplaced, replacedByReference);
    }
}

// A server store, which keeps no day summaries, ends with the records a database file
// ends with, letter case and all, and a window on it hears of each committed group.
void TestAddressReplacement::serverStoreMatchesTheFile()
{
    QFETCH(Pairs, records);
    QFETCH(Pairs, pairs);

    test::NamingFixture reference;
    addValues(reference.database(), records, pairs);
    const int replacedInFile = replace(reference.database()).pairsReplaced;
    const QStringList expected = recordFields(reference.database());

    for (const GroupBound& bound : { GroupBound::ofPairs(1), GroupBound::ofTime() }) {
        test::NamingFixture server(test::NamingFixture::Engine::Server);
        if (!server.isOpen())
            QSKIP("VIREL_TEST_POSTGRES names no test server");
        addValues(server.database(), records, pairs);
        TrafficChangeListener listener(PgConnection::connect(server.location().serverAddress));
        const Run run = replace(server.database(), bound);
        QCOMPARE(run.failure, QString());
        // Read on a connection of its own: what the run committed.
        Database reader = Database::connect(server.location());
        QCOMPARE(recordFields(reader), expected);
        QCOMPARE(run.pairsReplaced, replacedInFile);
        // takeChanges() answers each announcement once, so it is asked until it hears.
        bool heard = false;
        for (int attempt = 0; attempt < 500 && !heard && replacedInFile > 0; ++attempt) {
            QTest::qWait(10);
            heard = listener.takeChanges();
        }
        QCOMPARE(heard, replacedInFile > 0);
    }
}

// A stop, wherever it comes, keeps the groups before it and drops the one being
// written; the next run does the rest and ends where one run without a stop ends. (Not
// so where a pair's address is the name of a pair later in name order: the records that
// later pair gave its name would be rewritten again, as a second run would rewrite
// them after a whole one.)
void TestAddressReplacement::aRunAfterAStopEndsAsOneRun()
{
    QFETCH(Pairs, records);
    QFETCH(Pairs, pairs);

    test::NamingFixture reference;
    addValues(reference.database(), records, pairs);
    replace(reference.database());
    const QStringList expected = contents(reference.database());

    // A stop at each look in turn, until a run has no more looks to stop at.
    bool stopped = true;
    for (int looks = 0; stopped; ++looks) {
        test::NamingFixture fixture;
        addValues(fixture.database(), records, pairs);
        test::StopAfterLooks control(looks);
        try {
            replaceAddresses(fixture.database(), control, GroupBound::ofPairs(2));
            stopped = false;
        } catch (const JobStopped&) {
        }
        QCOMPARE(daysThatDisagree(fixture.database()), QStringList());
        QCOMPARE(replace(fixture.database()).failure, QString());
        QCOMPARE(contents(fixture.database()), expected);
    }
}

void TestAddressReplacement::secondRunChangesNothing()
{
    test::NamingFixture fixture;
    fixture.addRecords({ { "10.0.0.5", "10.0.0.6" }, { "10.0.0.6", "10.0.0.7" } });
    fixture.addPairs({ { "10.0.0.5", "pc5" }, { "10.0.0.6", "pc6" }, { "10.0.0.7", "10.0.0.7" } });
    replace(fixture.database());
    const Pairs first = fixture.records();
    QCOMPARE(test::pairTexts(first), (QStringList { "pc5=pc6", "pc6=10.0.0.7" }));

    const qint64 changesBefore = sqlite3_total_changes64(fixture.database().handle());
    replace(fixture.database());
    QCOMPARE(test::pairTexts(fixture.records()), test::pairTexts(first));
    QCOMPARE(sqlite3_total_changes64(fixture.database().handle()), changesBefore);
}

void TestAddressReplacement::showsProgressEveryEleventhPair()
{
    test::NamingFixture fixture;
    Pairs pairs;
    for (int i = 0; i < 23; ++i)
        pairs.append({ QStringLiteral("10.0.0.%1").arg(i), QStringLiteral("pc%1").arg(100 + i) });
    fixture.addPairs(pairs.mid(0, 12));
    QCOMPARE(replace(fixture.database(), GroupBound::ofPairs(5)).titles,
        QStringList { QStringLiteral("Идет замена IP адресов на имена. Выполнено: 10 из 11") });

    fixture.addPairs(pairs.mid(12));
    QCOMPARE(replace(fixture.database(), GroupBound::ofPairs(5)).titles,
        (QStringList { QStringLiteral("Идет замена IP адресов на имена. Выполнено: 10 из 22"),
            QStringLiteral("Идет замена IP адресов на имена. Выполнено: 21 из 22") }));
}

void TestAddressReplacement::keepsTheGroupsBeforeAFailure_data()
{
    using std::chrono::seconds;
    QTest::addColumn<GroupBound>("bound");
    QTest::addColumn<int>("replaced");
    QTest::addColumn<QStringList>("after");

    const QStringList firstTwo { "a1=x", "a2=x", "10.0.0.3=x", "10.0.0.4=x" };
    QTest::newRow("two pairs a group") << GroupBound::ofPairs(2) << 2 << firstTwo;
    QTest::newRow("two seconds a group, a second a pair")
        << GroupBound::ofTime(seconds(2), steppingClock(seconds(1))) << 2 << firstTwo;
    QTest::newRow("each pair longer than a group's time") << GroupBound::ofTime(seconds(2),
        steppingClock(seconds(3))) << 3 << QStringList { "a1=x", "a2=x", "a3=x", "10.0.0.4=x" };
    QTest::newRow("time that never runs out: one group")
        << GroupBound::ofTime(seconds(2), steppingClock(seconds(0))) << 0
        << QStringList { "10.0.0.1=x", "10.0.0.2=x", "10.0.0.3=x", "10.0.0.4=x" };
}

void TestAddressReplacement::keepsTheGroupsBeforeAFailure()
{
    QFETCH(GroupBound, bound);
    QFETCH(int, replaced);
    QFETCH(QStringList, after);

    test::NamingFixture fixture;
    fixture.addRecords(
        { { "10.0.0.1", "x" }, { "10.0.0.2", "x" }, { "10.0.0.3", "x" }, { "10.0.0.4", "x" } });
    fixture.addPairs(
        { { "10.0.0.1", "a1" }, { "10.0.0.2", "a2" }, { "10.0.0.3", "a3" }, { "10.0.0.4", "a4" } });
    fixture.database().runScript(
        "CREATE TRIGGER fail BEFORE UPDATE ON Statistic WHEN NEW.connsrcip = 'a4' "
        "BEGIN SELECT RAISE(ABORT, 'injected failure'); END;");
    const Run run = replace(fixture.database(), bound);
    QVERIFY2(run.failure.contains(QStringLiteral("injected failure")), qPrintable(run.failure));
    QCOMPARE(run.pairsReplaced, replaced);
    QCOMPARE(test::pairTexts(fixture.records()), after);
    QCOMPARE(daysThatDisagree(fixture.database()), QStringList());
}

void TestAddressReplacement::aKillKeepsWholeGroups_data()
{
    QTest::addColumn<QByteArray>("crashAt");
    QTest::addColumn<QStringList>("after");

    const QStringList none { "10.0.0.1=x", "10.0.0.2=10.0.0.3", "x=10.0.0.3" };
    const QStringList firstGroup { "a1=x", "a2=10.0.0.3", "x=10.0.0.3" };
    QTest::newRow("killed before the first group's commit")
        << QByteArray("replacement.before-commit") << none;
    QTest::newRow("killed just after the first group's commit")
        << QByteArray("replacement.after-commit") << firstGroup;
    QTest::newRow("not killed") << QByteArray() << QStringList { "a1=x", "a2=a3", "x=a3" };
}

// A real process, killed at the moment that matters: the groups it committed stay
// whole, the one it was writing leaves nothing, and the file and its summaries stay
// sound.
void TestAddressReplacement::aKillKeepsWholeGroups()
{
    QFETCH(QByteArray, crashAt);
    QFETCH(QStringList, after);

    test::NamingFixture fixture;
    fixture.addRecords({ { "10.0.0.1", "x" }, { "10.0.0.2", "10.0.0.3" }, { "x", "10.0.0.3" } });
    fixture.addPairs({ { "10.0.0.1", "a1" }, { "10.0.0.2", "a2" }, { "10.0.0.3", "a3" } });

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kChildVariable), fixture.file());
    if (crashAt.isEmpty())
        environment.remove(QStringLiteral("VIREL_CRASH_AT"));
    else
        environment.insert(QStringLiteral("VIREL_CRASH_AT"), QString::fromLatin1(crashAt));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForFinished(60000));
    if (crashAt.isEmpty())
        QCOMPARE(child.exitCode(), 0);
    else
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    QCOMPARE(test::pairTexts(fixture.records()), after);
    QCOMPARE(ResultSet::query(fixture.database(), "PRAGMA integrity_check").value(0, 0).toString(),
        QStringLiteral("ok"));
    QVERIFY(hasDaySummaries(fixture.database()));
    QCOMPARE(daysThatDisagree(fixture.database()), QStringList());
}

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QByteArray file = qgetenv(kChildVariable);
    if (!file.isEmpty())
        return replaceInChild(QString::fromLocal8Bit(file));
    TestAddressReplacement test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_addressreplacement.moc"
