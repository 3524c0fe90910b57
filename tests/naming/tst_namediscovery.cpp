/*
 * Checks what a discovery run leaves behind for given traffic: the pairs it appends, the addresses
 * it asks for, the titles it shows and the failure it reports. Tests of the content call
 * discoverNames through discover(), on the fixture's own connection, so everything is in place
 * when the call returns. Tests of starting and stopping use a NameDiscovery object, which is given
 * the file's location and reports through signals, so they turn the event loop. Traffic and known
 * pairs are stored before a run begins, and the scripted resolver supplies the names and records
 * the questions.
 */
#include "naming/NameDiscovery.h"
#include "naming/NamingTexts.h"

#include "NamingFixture.h"
#include "ScriptedResolver.h"

#include <QSignalSpy>
#include <QtTest>

#include <algorithm>

using namespace virel;
using test::AddressPair;

using Pairs = QList<AddressPair>;
using Names = QList<std::pair<QString, QByteArray>>;

namespace {

struct Run {
    DiscoveryResult result;
    QStringList titles;
};

// One run to its end on this thread, as --names runs it, with every title it shows.
Run discover(Database& database, ReverseResolver& resolver, int inFlight = 32)
{
    Run run;
    // The titles are gathered as the work goes along, so the list is complete and in order once
    // discoverNames returns.
    InlineJobControl control([&run](const QString& text) { run.titles << text; });
    run.result = discoverNames(database, resolver, control, inFlight);
    return run;
}

// The list comes in by value, so sorting it leaves the caller's own order alone.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

QString longName(char c, int length)
{
    return QString(length, QLatin1Char(c));
}

} // namespace

class TestNameDiscovery : public QObject {
    Q_OBJECT
    // The body of appendsPairs on the store of `engine`.
    void checkAppendsPairs(test::NamingFixture::Engine engine);

private Q_SLOTS:
    void appendsPairs_data();
    void appendsPairs();
    // The server test borrows the rows of the file test, so a row added there is checked on both
    // stores.
    void appendsPairsOnAServerStore_data() { appendsPairs_data(); }
    void appendsPairsOnAServerStore();
    void knownValuesAreNotLookedUpAgain();
    void passesOverAPairThatCannotBeStored();
    void refusedCommitIsTold();
    void concurrentRunLeavesWhatASequentialOneDoes();
    void refusesASecondStartWhileRunning();
    void destroyedMidRunKeepsWhatItFound();
};

void TestNameDiscovery::appendsPairs_data()
{
    // The known pairs are stored before the run and are not part of appended. An address missing
    // from names has no name, which is not the same as one whose name is empty. The order of
    // appended counts, that of asked does not.
    QTest::addColumn<Pairs>("records"); // (source, destination)
    QTest::addColumn<Pairs>("known");
    QTest::addColumn<Names>("names");
    QTest::addColumn<QStringList>("appended");
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<QString>("lastTitle");

    const QString waiting = QStringLiteral("Поиск имен доменов для входящих соединений... Ждите");
    const QString x = QStringLiteral("pc");

    QTest::newRow("empty traffic")
        << Pairs {} << Pairs {} << Names {} << QStringList {} << QStringList {} << waiting;
    // The title shows what the resolver said, before the address takes its place.
    QTest::newRow("unnamed source named by itself")
        << Pairs { { "192.168.1.5", x } } << Pairs {} << Names {}
        << QStringList { "192.168.1.5=192.168.1.5" } << QStringList { "192.168.1.5" }
        << QStringLiteral("NDE! 0 из 0");
    // Unlike a source, a destination without a name is not stored with itself, though it is looked
    // up and shown in the title.
    QTest::newRow("unnamed destination gets no pair")
        << Pairs { { x, "10.0.0.1" } } << Pairs {} << Names {} << QStringList {}
        << QStringList { "10.0.0.1" } << QStringLiteral("NDE! 0 из 0");
    // Destinations are gone through before sources, so the destination's pair comes first although
    // the record gives the source first.
    QTest::newRow("named destination and source")
        << Pairs { { "192.168.1.5", "10.0.0.1" } } << Pairs {}
        << Names { { "10.0.0.1", "ns.example" }, { "192.168.1.5", "pc5.lan" } }
        << QStringList { "10.0.0.1=ns.example", "192.168.1.5=pc5.lan" }
        << QStringList { "10.0.0.1", "192.168.1.5" } << QStringLiteral("pc5.lan 0 из 0");
    // The snapshot is taken once: the source pass does not see the destination's pair.
    QTest::newRow("one address in both fields gets two pairs")
        << Pairs { { "10.0.0.1", "10.0.0.1" } } << Pairs {} << Names { { "10.0.0.1", "gw" } }
        << QStringList { "10.0.0.1=gw", "10.0.0.1=gw" } << QStringList { "10.0.0.1", "10.0.0.1" }
        << QStringLiteral("gw 0 из 0");
    // A destination also counts as known when it stands as the name of a pair, not just as its
    // address.
    QTest::newRow("destination known by its name is passed over")
        << Pairs { { x, "10.0.0.1" } } << Pairs { { "ns", "10.0.0.1" } }
        << Names { { "10.0.0.1", "ns2" } } << QStringList {} << QStringList {} << waiting;
    // For a source only the address of a pair counts, so the same known pair does not keep it from
    // being looked up.
    QTest::newRow("source equal to a name only is looked up")
        << Pairs { { "10.0.0.1", x } } << Pairs { { "ns", "10.0.0.1" } } << Names {}
        << QStringList { "10.0.0.1=10.0.0.1" } << QStringList { "10.0.0.1" }
        << QStringLiteral("NDE! 0 из 0");
    // Written by an earlier replacement: no address, so it reads as all ones.
    QTest::newRow("name that begins and ends with a digit")
        << Pairs { { "1host2", x } } << Pairs {} << Names {} << QStringList { "1host2=1host2" }
        << QStringList { "255.255.255.255" } << QStringLiteral("NDE! 0 из 0");
    QTest::newRow("values that are no candidates")
        << Pairs { { "pc10", "host.lan" }, { "10.0.0.x", "x10.0.0.1" } } << Pairs {} << Names {}
        << QStringList {} << QStringList {} << waiting;
    // Two pairs may share a name. Positions in the title count from 0, so the second candidate of
    // two is shown as 1 из 1.
    QTest::newRow("two addresses with one name")
        << Pairs { { "10.0.0.1", x }, { "10.0.0.2", x } } << Pairs {}
        << Names { { "10.0.0.1", "gw" }, { "10.0.0.2", "gw" } }
        << QStringList { "10.0.0.1=gw", "10.0.0.2=gw" } << QStringList { "10.0.0.1", "10.0.0.2" }
        << QStringLiteral("gw 1 из 1");
    QTest::newRow("254 characters stored whole")
        << Pairs { { "10.0.0.1", x } } << Pairs {}
        << Names { { "10.0.0.1", longName('a', 254).toLatin1() } }
        << QStringList { "10.0.0.1=" + longName('a', 254) } << QStringList { "10.0.0.1" }
        << longName('a', 254) + " 0 из 0";
    // At 255 characters the last 252 are kept behind a ~, which makes 253 stored characters, while
    // the title still shows the full name. One character less and the name is stored as it is.
    QTest::newRow("255 characters lose their front")
        << Pairs { { "10.0.0.1", x } } << Pairs {}
        << Names { { "10.0.0.1", "abc" + longName('z', 252).toLatin1() } }
        << QStringList { "10.0.0.1=~" + longName('z', 252) } << QStringList { "10.0.0.1" }
        << "abc" + longName('z', 252) + " 0 из 0";
    // The resolver did give an answer here, an empty one, so the address does not take the name's
    // place and the title begins with the blank.
    QTest::newRow("empty name stored empty")
        << Pairs { { "10.0.0.1", x } } << Pairs {} << Names { { "10.0.0.1", "" } }
        << QStringList { "10.0.0.1=" } << QStringList { "10.0.0.1" } << QStringLiteral(" 0 из 0");
    // The known 1a2 is a different text from 1A2, so the source is still looked up; being no
    // address, it is asked for as all ones.
    QTest::newRow("letter case counts against known pairs")
        << Pairs { { "1A2", x } } << Pairs { { "1a2", "1a2" } } << Names {}
        << QStringList { "1A2=1A2" } << QStringList { "255.255.255.255" }
        << QStringLiteral("NDE! 0 из 0");
}

void TestNameDiscovery::appendsPairs()
{
    checkAppendsPairs(test::NamingFixture::Engine::File);
}

// The same candidates, the same lookups and the same pairs as in a database file.
void TestNameDiscovery::appendsPairsOnAServerStore()
{
    checkAppendsPairs(test::NamingFixture::Engine::Server);
}

void TestNameDiscovery::checkAppendsPairs(test::NamingFixture::Engine engine)
{
    QFETCH(Pairs, records);
    QFETCH(Pairs, known);
    QFETCH(Names, names);
    QFETCH(QStringList, appended);
    QFETCH(QStringList, asked);
    QFETCH(QString, lastTitle);

    test::NamingFixture fixture(engine);
    if (!fixture.isOpen())
        QSKIP("VIREL_TEST_POSTGRES names no test server");
    fixture.addRecords(records);
    fixture.addPairs(known);
    test::ScriptedResolver resolver;
    for (const auto& [address, name] : names)
        resolver.setName(address, name);

    const Run run = discover(fixture.database(), resolver);
    // The known pairs were added first, so skipping as many as there were leaves what the run
    // appended.
    QCOMPARE(test::pairTexts(fixture.pairs().mid(known.size())), appended);
    // Up to 32 lookups may overlap, so the order in which the resolver receives them is not fixed,
    // unlike the order of the stored pairs.
    QCOMPARE(sorted(resolver.asked()), sorted(asked));
    QCOMPARE(run.titles.last(), lastTitle);
    QCOMPARE(run.result.destinationPairs + run.result.sourcePairs, int(appended.size()));
    QVERIFY(!run.result.failure);
}

// The title counts over the whole candidate list, known candidates included.
void TestNameDiscovery::knownValuesAreNotLookedUpAgain()
{
    test::NamingFixture fixture;
    // The last parts 10 to 27 make 18 destinations. The source pc is no candidate, so the first
    // run has only destinations to look up.
    for (int i = 10; i < 28; ++i)
        fixture.addRecords({ { QStringLiteral("pc"), QStringLiteral("10.0.0.%1").arg(i) } });
    test::ScriptedResolver resolver;
    resolver.setName(QStringLiteral("10.0.0.12"), "twelve");
    Run first = discover(fixture.database(), resolver);
    QCOMPARE(first.titles.at(1), QStringLiteral("NDE! 0 из 17"));
    QCOMPARE(first.titles.at(3), QStringLiteral("twelve 2 из 17"));
    QCOMPARE(first.result.destinationPairs, 1);

    fixture.addRecords({ { QStringLiteral("192.168.1.5"), QStringLiteral("10.0.0.12") } });
    discover(fixture.database(), resolver);
    QCOMPARE(fixture.pairs().size(), 2);

    // Now 192.168.1.5 has its own pair and 10.0.0.12 its name: neither is asked again.
    const qsizetype askedBefore = resolver.asked().size();
    const Run third = discover(fixture.database(), resolver);
    // The 18 destinations less the one with a name make 17. An unnamed destination leaves no pair
    // behind, so every run asks for it again.
    QCOMPARE(resolver.asked().size() - askedBefore, 17);
    QVERIFY(!resolver.asked().mid(askedBefore).contains(QStringLiteral("192.168.1.5")));
    QVERIFY(!resolver.asked().mid(askedBefore).contains(QStringLiteral("10.0.0.12")));
    QCOMPARE(third.result.sourcePairs, 0);
}

void TestNameDiscovery::passesOverAPairThatCannotBeStored()
{
    test::NamingFixture fixture;
    fixture.addRecords({ { QStringLiteral("10.0.0.1"), QStringLiteral("pc") },
        { QStringLiteral("10.6.6.6"), QStringLiteral("pc") },
        { QStringLiteral("10.0.0.9"), QStringLiteral("pc") } });
    // ABORT undoes just the failing insert and leaves the transaction open, so the pairs around it
    // can still be committed.
    fixture.database().runScript(
        "CREATE TRIGGER fail BEFORE INSERT ON IPandDomain WHEN NEW.RealIP = '10.6.6.6' "
        "BEGIN SELECT RAISE(ABORT, 'injected failure'); END;");
    test::ScriptedResolver resolver;
    const Run run = discover(fixture.database(), resolver);
    QCOMPARE(test::pairTexts(fixture.pairs()),
        (QStringList { "10.0.0.1=10.0.0.1", "10.0.0.9=10.0.0.9" }));
    QCOMPARE(run.result.sourcePairs, 2);
    // The run says what it could not store.
    QVERIFY(run.result.failure);
    const QString said = namingFailureText(*run.result.failure);
    QVERIFY2(said.contains(QStringLiteral("injected failure")), qPrintable(said));
    // The text gives the number of lost pairs after a colon, here 1 out of the three sources.
    QVERIFY2(said.contains(QStringLiteral(": 1 ")), qPrintable(said));
}

// A commit the database refuses stores none of its pairs: the run counts them all as
// lost, and the next run looks their addresses up again.
void TestNameDiscovery::refusedCommitIsTold()
{
    test::NamingFixture fixture;
    fixture.addRecords({ { QStringLiteral("10.0.0.1"), QStringLiteral("pc") },
        { QStringLiteral("10.0.0.2"), QStringLiteral("pc") } });
    // Each pair leaves a row the deferred key check refuses at COMMIT, and only there.
    fixture.database().runScript(
        "PRAGMA foreign_keys = ON;"
        "CREATE TABLE Owner (id INTEGER PRIMARY KEY);"
        "CREATE TABLE Owned (owner INTEGER REFERENCES Owner (id) DEFERRABLE INITIALLY DEFERRED);"
        "CREATE TRIGGER orphan AFTER INSERT ON IPandDomain "
        "BEGIN INSERT INTO Owned VALUES (42); END;");
    test::ScriptedResolver resolver;
    const Run refused = discover(fixture.database(), resolver);
    QCOMPARE(fixture.pairs().size(), 0);
    // Each insert succeeded by itself, yet a pair whose commit was refused must not be counted as
    // stored.
    QCOMPARE(refused.result.sourcePairs, 0);
    QVERIFY(refused.result.failure);
    const QString said = namingFailureText(*refused.result.failure);
    QVERIFY2(said.contains(QStringLiteral(": 2 ")), qPrintable(said));

    fixture.database().runScript("DROP TRIGGER orphan");
    const Run again = discover(fixture.database(), resolver);
    QCOMPARE(test::pairTexts(fixture.pairs()),
        (QStringList { "10.0.0.1=10.0.0.1", "10.0.0.2=10.0.0.2" }));
    QVERIFY(!again.result.failure);
}

void TestNameDiscovery::concurrentRunLeavesWhatASequentialOneDoes()
{
    // Answers of varying delay come back out of order; some addresses have no name,
    // some are known already, some names are long.
    Pairs records;
    Pairs known;
    test::ScriptedResolver resolver;
    // All 300 sources differ and so do all 300 destinations: records i and i + 250 share the last
    // part but not the second, because 250 is no multiple of 3.
    for (int i = 0; i < 300; ++i) {
        const QString source = QStringLiteral("192.168.%1.%2").arg(i / 100).arg(i % 100);
        const QString destination = QStringLiteral("10.%1.1.%2").arg(i % 3).arg(i % 250);
        records.append({ source, destination });
        if (i % 4 != 0)
            resolver.setName(source, QStringLiteral("pc%1.lan").arg(i).toLatin1());
        // With i a multiple of 5, i % 10 is 0 or 5, so these names are 250 or 255 characters long,
        // and the longer ones are shortened when stored.
        if (i % 5 == 0)
            resolver.setName(destination, QByteArray(250 + i % 10, char('a' + i % 26)));
        if (i % 7 == 0)
            known.append({ source, source });
    }
    resolver.setDelay(std::chrono::milliseconds(4), true);

    test::NamingFixture oneByOne;
    oneByOne.addRecords(records);
    oneByOne.addPairs(known);
    const Run sequential = discover(oneByOne.database(), resolver, 1);
    // This peak has to be read before the second run, because the same resolver then serves
    // several lookups at once.
    QCOMPARE(resolver.mostAtOnce(), 1);

    test::NamingFixture concurrent;
    concurrent.addRecords(records);
    concurrent.addPairs(known);
    const Run parallel = discover(concurrent.database(), resolver, 8);
    QVERIFY(resolver.mostAtOnce() > 1);
    QVERIFY(resolver.mostAtOnce() <= 8);

    // The pairs are compared unsorted, since their order must not depend on which answer came back
    // first. The same goes for the titles.
    QCOMPARE(test::pairTexts(concurrent.pairs()), test::pairTexts(oneByOne.pairs()));
    QCOMPARE(parallel.titles, sequential.titles);
    // Every fifth of the 300 destinations has a name, which makes 60 pairs. The known sources are
    // those at 0, 7 and so on up to 294, 43 in all, which leaves 257 to store.
    QCOMPARE(parallel.result.destinationPairs, 60);
    QCOMPARE(parallel.result.sourcePairs, 300 - 43);
}

void TestNameDiscovery::refusesASecondStartWhileRunning()
{
    test::NamingFixture fixture;
    fixture.addRecords({ { QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.2") } });
    test::ScriptedResolver resolver;
    // The delay keeps the first run going while the second start is tried. Neither address has a
    // name, so the run asks for both and stores one pair, that of the source with itself.
    resolver.setDelay(std::chrono::milliseconds(50));
    NameDiscovery discovery(StoreLocation::file(fixture.file()), resolver);
    QSignalSpy finished(&discovery, &NameDiscovery::finished);
    QVERIFY(discovery.start());
    QVERIFY(discovery.isRunning());
    QVERIFY(!discovery.start());
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(fixture.pairs().size(), 1);
    QCOMPARE(resolver.asked().size(), 2);

    // Once ended it starts again; the source now has its pair.
    QVERIFY(!discovery.isRunning());
    QVERIFY(discovery.start());
    QVERIFY(finished.wait(10000));
    // The source is passed over this time and the destination still has no name, so the count
    // stays at 1.
    QCOMPARE(fixture.pairs().size(), 1);
}

// The window that owns a run goes away (the application closes): the run stops while
// lookups are still to come, stores what it found before that and nothing else, in the
// order an undisturbed run stores it.
void TestNameDiscovery::destroyedMidRunKeepsWhatItFound()
{
    Pairs records;
    for (int i = 0; i < 100; ++i)
        records.append({ QStringLiteral("192.168.1.%1").arg(i + 100), QStringLiteral("pc") });
    test::ScriptedResolver resolver;
    test::NamingFixture whole;
    whole.addRecords(records);
    discover(whole.database(), resolver);

    test::NamingFixture stopped;
    stopped.addRecords(records);
    // The delay is set only after the full run, which stays quick. At two lookups at a time and 20
    // ms each, 100 addresses need about a second, so many are still to come at the third title.
    resolver.setDelay(std::chrono::milliseconds(20));
    {
        // The block destroys the object, and with it the run, before the pairs are read below.
        NameDiscovery discovery(StoreLocation::file(stopped.file()), resolver);
        discovery.setMaxLookupsInFlight(2);
        int titles = 0;
        connect(&discovery, &NameDiscovery::progress, [&] { ++titles; });
        QVERIFY(discovery.start());
        QTRY_VERIFY_WITH_TIMEOUT(titles >= 3, 10000);
    }
    const QStringList kept = test::pairTexts(stopped.pairs());
    QVERIFY2(!kept.isEmpty() && kept.size() < records.size(), qPrintable(kept.join(u' ')));
    // What was kept must be the beginning of the full run's list without a gap: an early answer
    // for a later address may not be stored while an earlier one is missing.
    QCOMPARE(kept, test::pairTexts(whole.pairs()).mid(0, kept.size()));
}

// No widgets are used, so a core application is enough; its event loop delivers the signals that
// the last two tests wait for.
QTEST_GUILESS_MAIN(TestNameDiscovery)
#include "tst_namediscovery.moc"
