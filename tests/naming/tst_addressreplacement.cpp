#include "naming/AddressReplacement.h"
#include "naming/NamingTexts.h"

#include "store/DaySummaries.h"
#include "store/ResultSet.h"

#include "NamingFixture.h"

#include <QSignalSpy>
#include <QtTest>

#include <sqlite3.h>

using namespace virel;
using test::AddressPair;

using Pairs = QList<AddressPair>;

namespace {

struct Run {
    int pairsReplaced = -1;
    QString failure;
    QStringList titles;
};

// One run to its end on this thread, as --names runs it, with every title it shows.
Run replace(Database& database, int pairsPerGroup = kDefaultPairsPerGroup)
{
    Run run;
    InlineJobControl control([&run](const QString& text) { run.titles << text; });
    const ReplacementResult result = replaceAddresses(database, control, pairsPerGroup);
    run.pairsReplaced = result.pairsReplaced;
    run.failure = result.failure ? namingFailureText(*result.failure) : QString();
    return run;
}

} // namespace

class TestAddressReplacement : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rewritesRecords_data();
    void rewritesRecords();
    void secondRunChangesNothing();
    void showsProgressEveryEleventhPair();
    void keepsTheGroupsBeforeAFailure();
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
        const Run run = replace(fixture.database(), pairsPerGroup);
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
    QCOMPARE(replace(fixture.database(), 5).titles,
        QStringList { QStringLiteral("Идет замена IP адресов на имена. Выполнено: 10 из 11") });

    fixture.addPairs(pairs.mid(12));
    QCOMPARE(replace(fixture.database(), 5).titles,
        (QStringList { QStringLiteral("Идет замена IP адресов на имена. Выполнено: 10 из 22"),
            QStringLiteral("Идет замена IP адресов на имена. Выполнено: 21 из 22") }));
}

void TestAddressReplacement::keepsTheGroupsBeforeAFailure()
{
    test::NamingFixture fixture;
    fixture.addRecords(
        { { "10.0.0.1", "x" }, { "10.0.0.2", "x" }, { "10.0.0.3", "x" }, { "10.0.0.4", "x" } });
    fixture.addPairs(
        { { "10.0.0.1", "a1" }, { "10.0.0.2", "a2" }, { "10.0.0.3", "a3" }, { "10.0.0.4", "a4" } });
    fixture.database().runScript(
        "CREATE TRIGGER fail BEFORE UPDATE ON Statistic WHEN NEW.connsrcip = 'a4' "
        "BEGIN SELECT RAISE(ABORT, 'injected failure'); END;");
    const Run run = replace(fixture.database(), 2);
    QVERIFY2(run.failure.contains(QStringLiteral("injected failure")), qPrintable(run.failure));
    QCOMPARE(run.pairsReplaced, 2);
    QCOMPARE(test::pairTexts(fixture.records()),
        (QStringList { "a1=x", "a2=x", "10.0.0.3=x", "10.0.0.4=x" }));
    QCOMPARE(daysThatDisagree(fixture.database()), QStringList());
}

QTEST_GUILESS_MAIN(TestAddressReplacement)
#include "tst_addressreplacement.moc"
