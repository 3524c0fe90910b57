/*
 * Checks that NameSubstitution gives an address the same final name as a plain walk through the
 * whole list of pairs. scanEveryPair is that walk and serves as the model; lookUp puts the tested
 * class into the same form, where an address without a name stays as it is. Hand-written rows pin
 * down the order rules, and they are run against the model as well. Large generated lists then
 * compare both for many addresses, and counters make sure that renames and chains really occurred.
 */
#include "logimport/NameSubstitution.h"

#include <QtTest>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace virel;

namespace {

using Pairs = std::vector<NameSubstitution::Pair>;

// The plain form the fast one must equal: every pair in order, the source compared
// first, then the destination, each with the name it may already have been given.
std::pair<std::string, std::string> scanEveryPair(
    const Pairs& pairs, std::string source, std::string destination)
{
    // One pass, never going back: a value just replaced is compared under its new name with the
    // pairs that follow. With a|b, b|a, a|c the value a becomes b, then a, then c. Source and
    // destination do not affect each other.
    for (const auto& [address, name] : pairs) {
        if (address == source)
            source = name;
        if (address == destination)
            destination = name;
    }
    return { source, destination };
}

std::string lookUp(const NameSubstitution& names, const std::string& address)
{
    // A null pointer means there is no name to put in. The result is a copy, so it stays valid
    // when the NameSubstitution was a temporary.
    const std::string* name = names.nameFor(address);
    return name ? *name : address;
}

Pairs pairsOf(const QStringList& list)
{
    Pairs pairs;
    for (const QString& pair : list)
        pairs.emplace_back(
            pair.section(u'|', 0, 0).toStdString(), pair.section(u'|', 1).toStdString());
    return pairs;
}

} // namespace

class TestNameSubstitution : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void handCases_data()
    {
        QTest::addColumn<QStringList>("pairs"); // "address|name", in name order
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("expected");

        QTest::newRow("no pairs") << QStringList() << "10.0.0.1"
                                  << "10.0.0.1";
        QTest::newRow("unknown address") << QStringList { "10.0.0.2|b" } << "10.0.0.1"
                                         << "10.0.0.1";
        // After the first pair the value is m, which the second pair's address no longer matches.
        QTest::newRow("first of two pairs for one address wins")
            << QStringList { "10.0.0.1|m", "10.0.0.1|n" } << "10.0.0.1"
            << "m";
        QTest::newRow("chain: the name is a later pair's address")
            << QStringList { "10.0.0.1|a", "a|b" } << "10.0.0.1"
            << "b";
        // a|b is already behind when the address turns into a, so the result stays a.
        QTest::newRow("chains go forward only") << QStringList { "a|b", "10.0.0.1|a" } << "10.0.0.1"
                                                << "a";
        // The first pair leaves the value unchanged, so the second still matches. A lookup that
        // stopped at the first pair for the address would miss z.
        QTest::newRow("self-named pair does not block a later pair")
            << QStringList { "10.0.0.1|10.0.0.1", "10.0.0.1|z" } << "10.0.0.1"
            << "z";
        QTest::newRow("self-named pair alone changes nothing")
            << QStringList { "10.0.0.1|10.0.0.1" } << "10.0.0.1"
            << "10.0.0.1";
        QTest::newRow("names that swap back") << QStringList { "x|y", "y|x" } << "x"
                                              << "x";
        // x|y does not match y and is passed; y|x then gives x. So both x and y end as x.
        QTest::newRow("names that swap back, from the second")
            << QStringList { "x|y", "y|x" } << "y"
            << "x";
        QTest::newRow("chain returns to its address and goes on")
            << QStringList { "a|b", "b|a", "a|c" } << "a"
            << "c";
        QTest::newRow("letter case counts") << QStringList { "Host|name" } << "host"
                                            << "host";
    }

    void handCases()
    {
        QFETCH(QStringList, pairs);
        QFETCH(QString, address);
        QFETCH(QString, expected);
        const Pairs list = pairsOf(pairs);
        // The table's own expectation is the plain scan's.
        QCOMPARE(
            QString::fromStdString(scanEveryPair(list, address.toStdString(), {}).first), expected);
        // Run on the same list as the model above; if only this check fails, the row is right and
        // the class differs from the scan.
        QCOMPARE(QString::fromStdString(lookUp(NameSubstitution(list), address.toStdString())),
            expected);
    }

    void matchesTheScanOfEveryPair_data()
    {
        QTest::addColumn<unsigned>("seed");
        QTest::addColumn<int>("addressCount");
        QTest::addColumn<int>("pairCount");
        QTest::addColumn<bool>("nameOrder");

        // 3000 pairs share 60 addresses and a few host names, so most pairs repeat an address and
        // the choice among duplicates is put to the test.
        QTest::newRow("few addresses, many duplicates") << 1u << 60 << 3000 << true;
        QTest::newRow("many addresses") << 2u << 5000 << 3000 << true;
        // Left unsorted, so the result must follow the order of the list itself and not rely on
        // sorted names.
        QTest::newRow("pairs in no particular order") << 3u << 60 << 3000 << false;
        QTest::newRow("dense chains") << 4u << 300 << 4000 << true;
    }

    void matchesTheScanOfEveryPair()
    {
        QFETCH(unsigned, seed);
        QFETCH(int, addressCount);
        QFETCH(int, pairCount);
        QFETCH(bool, nameOrder);

        std::mt19937 random(seed);
        // Gives an index from 0 to size - 1. The size must be at least 1, since 0 would wrap round
        // to the largest value.
        const auto pick = [&random](std::size_t size) {
            return std::uniform_int_distribution<std::size_t>(0, size - 1)(random);
        };
        // Addresses, and host names that some pairs carry as their address, so that
        // names lead on to further names.
        std::vector<std::string> keys;
        for (int i = 0; i < addressCount; ++i)
            keys.push_back("10." + std::to_string(i / 256) + "." + std::to_string(i % 256) + ".1");
        // Marks the border in keys: addresses lie below it, host names from it on. The + 1 in the
        // loop below ensures at least one host name, so picks from that part have a valid range.
        const std::size_t addressEnd = keys.size();
        for (int i = 0; i < addressCount / 3 + 1; ++i)
            keys.push_back("host-" + std::to_string(i));

        Pairs pairs;
        for (int i = 0; i < pairCount; ++i) {
            // Four times in five a plain address; otherwise one from the whole list, which may be
            // a host name. Those pairs let a name given earlier be replaced again.
            const std::string address = pick(5) ? keys[pick(addressEnd)] : keys[pick(keys.size())];
            std::string name;
            // The cases are weights out of ten: two for a self-named pair, one for a name in
            // capitals, three for another address, four for a host name.
            switch (pick(10)) {
            case 0:
            case 1:
                name = address; // a pair whose name is its own address
                break;
            case 2:
                name = "HOST-" + std::to_string(pick(20)); // differs from host-N only in case
                break;
            case 3:
            case 4:
            case 5:
                name = keys[pick(addressEnd)]; // a name that is another address
                break;
            default:
                name = keys[addressEnd + pick(keys.size() - addressEnd)];
            }
            pairs.emplace_back(address, name);
        }
        if (nameOrder) {
            // The sort is by name only and stable, so pairs with equal names keep the order in
            // which they were drawn.
            std::stable_sort(pairs.begin(), pairs.end(),
                [](const auto& a, const auto& b) { return a.second < b.second; });
        }

        // The set removes duplicates and fixes the order of the lookups. Names are added as well,
        // since a name can be looked up as an address, including the HOST- names that no pair has
        // as its address.
        std::set<std::string> lookups(keys.begin(), keys.end());
        for (const auto& [address, name] : pairs)
            lookups.insert(name);
        // Near misses that must not match: an address outside the generated range, one cut short
        // and a name with a trailing space.
        lookups.insert({ "", "192.0.2.1", "10.0.0", "HOST-1 " });
        const std::vector<std::string> addresses(lookups.begin(), lookups.end());

        const NameSubstitution names(pairs);
        int renamed = 0;
        int chained = 0;
        for (std::size_t i = 0; i < addresses.size(); ++i) {
            const std::string& source = addresses[i];
            // Steps through the list at another pace, so sources meet varying destinations: index
            // 0 goes with 3, index 1 with 10, wrapping at the end.
            const std::string& destination = addresses[(i * 7 + 3) % addresses.size()];
            const auto [expectedSource, expectedDestination]
                = scanEveryPair(pairs, source, destination);
            if (lookUp(names, source) != expectedSource
                || lookUp(names, destination) != expectedDestination) {
                QFAIL(qPrintable(
                    QStringLiteral("%1 -> %2, %3 -> %4 expected; got %5, %6")
                        .arg(QString::fromStdString(source), QString::fromStdString(expectedSource),
                            QString::fromStdString(destination),
                            QString::fromStdString(expectedDestination),
                            QString::fromStdString(lookUp(names, source)),
                            QString::fromStdString(lookUp(names, destination)))));
            }
            renamed += expectedSource != source;
            const auto first = std::find_if(
                pairs.begin(), pairs.end(), [&](const auto& pair) { return pair.first == source; });
            // Counts a source whose final name is not the one in its first matching pair, so a
            // later pair must have acted. A chain that comes back to that first name is not
            // counted.
            chained += first != pairs.end() && first->second != expectedSource;
        }
        // The generated pairs must really rename a good share of the addresses, and
        // many of them through more than one pair.
        QVERIFY2(renamed > int(addresses.size()) / 10, qPrintable(QString::number(renamed)));
        // Without these two minimums the comparison could pass on lists where hardly a name
        // changes.
        QVERIFY2(chained > 20, qPrintable(QString::number(chained)));
    }
};

QTEST_GUILESS_MAIN(TestNameSubstitution)
#include "tst_namesubstitution.moc"
