/*
 * Checks the two halves of turning address text into a host name: reading the text as a 32-bit
 * address, and asking a resolver for that address. Parser rows go through parseDottedAddress and
 * back through dottedText, so the many accepted spellings are compared in one plain four-part
 * form. Naming rows give a scripted resolver a single entry and check both the returned name and
 * the address that was asked for. The last test uses the system's resolver between StartSockets
 * and StopSockets, and takes its expected names from the machine's hosts file.
 */
#include "naming/PingMe.h"
#include "naming/SystemResolver.h"

#include "ScriptedResolver.h"

#include <QFile>
#include <QtTest>

using namespace virel;

class TestPingMe : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parsesDottedAddresses_data();
    void parsesDottedAddresses();
    void namesAnAddress_data();
    void namesAnAddress();
    void namesLoopbackFromHostsFile();
};

void TestPingMe::parsesDottedAddresses_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("address");
    const QString none = QStringLiteral("255.255.255.255");
    // QTest wants values of exactly the declared column types; the parameters turn the plain
    // literals into a QByteArray before they are streamed.
    const auto row = [](const char* name, const QByteArray& text, const QString& address) {
        QTest::newRow(name) << text << address;
    };
    row("four parts", "192.168.1.10", QStringLiteral("192.168.1.10"));
    row("one part fills all bytes", "10", QStringLiteral("0.0.0.10"));
    // The last part fills all bytes not yet given: 192 * 16777216 + 168 * 65536 + 1 * 256 + 10 =
    // 3232235786.
    row("one large part", "3232235786", QStringLiteral("192.168.1.10"));
    row("two parts", "10.1", QStringLiteral("10.0.0.1"));
    // After one part three bytes are left, so the last may reach 2^24 - 1 = 16777215; one more is
    // refused further down.
    row("two parts, last of 24 bits", "1.16777215", QStringLiteral("1.255.255.255"));
    row("three parts", "10.1.2", QStringLiteral("10.1.0.2"));
    row("three parts, last of 16 bits", "1.2.65535", QStringLiteral("1.2.255.255"));
    // A leading zero makes a part octal: 010 is 8, and 01 is still 1.
    row("octal", "010.0.0.01", QStringLiteral("8.0.0.1"));
    row("octal 377", "0377.0.0.1", QStringLiteral("255.0.0.1"));
    row("zero", "0", QStringLiteral("0.0.0.0"));
    // The prefix and the digits are accepted in either case, and octal, decimal and hexadecimal
    // are chosen part by part.
    row("hexadecimal", "0x0A.0Xff.0xc0.0x1", QStringLiteral("10.255.192.1"));
    row("one hexadecimal part", "0xC0A8010A", QStringLiteral("192.168.1.10"));
    // A blank or tab after a complete address ends it and the rest is ignored. A letter in the
    // same place, or a blank in front, makes the text no address.
    row("blank ends the address", "1.2.3.4 and more", QStringLiteral("1.2.3.4"));
    row("tab ends the address", "1.2.3.4\t", QStringLiteral("1.2.3.4"));
    row("all ones itself", "255.255.255.255", none);
    row("empty", "", none);
    row("a name", "pc10", none);
    row("digits then letters", "1a", none);
    row("address then letters", "192.168.1.10x", none);
    row("leading blank", " 1.2.3.4", none);
    row("sign", "+1.2.3.4", none);
    row("part above 255", "256.0.0.1", none);
    row("last part above 255", "1.2.3.256", none);
    row("three parts, last above 16 bits", "1.2.65536", none);
    row("two parts, last above 24 bits", "1.16777216", none);
    row("one part above 32 bits", "4294967296", none);
    row("five parts", "1.2.3.4.5", none);
    row("trailing dot", "1.2.3.", none);
    row("empty part", "1..2.3", none);
    row("leading dot", ".1.2.3", none);
    row("8 in an octal part", "08.0.0.1", none);
    // The limit applies to the value and not to the digits: octal 0400 is 256, one too many for a
    // byte, as is 0x100 below.
    row("octal above 255", "0400.0.0.1", none);
    row("hexadecimal prefix alone", "0x.1.1.1", none);
    row("hexadecimal above 255", "0x100.0.0.1", none);
    row("non-ASCII digit", "\xd9\xa1.2.3.4", none);
}

void TestPingMe::parsesDottedAddresses()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, address);
    // The length is passed along with the bytes, so the parser is given the bounds of the text.
    QCOMPARE(
        PingMe::dottedText(PingMe::parseDottedAddress({ text.constData(), size_t(text.size()) })),
        address);
}

void TestPingMe::namesAnAddress_data()
{
    QTest::addColumn<QString>("address");
    // The resolver's one entry: the address it names and the name's bytes.
    QTest::addColumn<QString>("entryAddress");
    QTest::addColumn<QByteArray>("entryName");
    // The address the resolver must have been asked for, in four-part form whatever the spelling
    // of the input.
    QTest::addColumn<QString>("asked");
    QTest::addColumn<QString>("result");

    const QString ten = QStringLiteral("192.168.1.10");
    const QByteArray long255(255, 'h');
    const QByteArray long300 = QByteArray(255, 'a') + QByteArray(45, 'b');
    QTest::newRow("named") << ten << ten << QByteArray("pc10.office.lan") << ten
                           << QStringLiteral("pc10.office.lan");
    // "NDE!" stands in the result when the resolver has no entry for the address.
    QTest::newRow("no reverse entry") << QStringLiteral("192.168.1.11") << ten << QByteArray("pc10")
                                      << QStringLiteral("192.168.1.11") << QStringLiteral("NDE!");
    // Text that is no address is not turned away early: its all-ones value is looked up too. Here
    // that finds nothing; in the next row an entry for it exists and its name is returned.
    QTest::newRow("not an address: no entry for all ones")
        << QStringLiteral("pc10") << ten << QByteArray("pc10") << QStringLiteral("255.255.255.255")
        << QStringLiteral("NDE!");
    QTest::newRow("not an address: all ones looked up like any other")
        << QStringLiteral("pc10") << QStringLiteral("255.255.255.255")
        << QByteArray("broadcast.lan") << QStringLiteral("255.255.255.255")
        << QStringLiteral("broadcast.lan");
    QTest::newRow("one part") << QStringLiteral("10") << QStringLiteral("0.0.0.10")
                              << QByteArray("ten.lan") << QStringLiteral("0.0.0.10")
                              << QStringLiteral("ten.lan");
    // An entry with an empty name is not the same as no entry: the result is empty, not "NDE!".
    QTest::newRow("empty name stays empty")
        << ten << ten << QByteArray("") << ten << QString(QLatin1String(""));
    QTest::newRow("name as given") << ten << ten << QByteArray("PC10.Office.LAN.") << ten
                                   << QStringLiteral("PC10.Office.LAN.");
    QTest::newRow("255 characters whole")
        << ten << ten << long255 << ten << QString::fromLatin1(long255);
    // The name is 255 times a and then 45 times b, so a cut at any other length would show in the
    // result.
    QTest::newRow("longer name cut at 255")
        << ten << ten << long300 << ten << QString::fromLatin1(long300.left(255));
    // The explicit length 9 counts pc10, the zero byte and rest. Without it the QByteArray itself
    // would end at the zero, and the row would not test the cut.
    QTest::newRow("name ends at a zero byte")
        << ten << ten << QByteArray("pc10\0rest", 9) << ten << QStringLiteral("pc10");
}

void TestPingMe::namesAnAddress()
{
    QFETCH(QString, address);
    QFETCH(QString, entryAddress);
    QFETCH(QByteArray, entryName);
    QFETCH(QString, asked);
    QFETCH(QString, result);

    test::ScriptedResolver resolver;
    resolver.setName(entryAddress, entryName);
    const QString name = PingMe::AddrToName(address, resolver);
    QCOMPARE(name, result);
    // QCOMPARE takes a null and an empty string as equal, so the empty-name row needs this check
    // of its own.
    QVERIFY(!name.isNull());
    // Comparing the whole list also shows that one call makes exactly one lookup.
    QCOMPARE(resolver.asked(), QStringList { asked });
}

// The one lookup that reaches the system: the machine's own hosts file names it.
void TestPingMe::namesLoopbackFromHostsFile()
{
#ifdef Q_OS_WIN
    QFile hosts(qEnvironmentVariable("SystemRoot") + QStringLiteral("/System32/drivers/etc/hosts"));
#else
    QFile hosts(QStringLiteral("/etc/hosts"));
#endif
    QStringList names;
    if (hosts.open(QIODevice::ReadOnly | QIODevice::Text)) {
        while (!hosts.atEnd()) {
            const QString line = QString::fromLocal8Bit(hosts.readLine()).section(u'#', 0, 0);
            const QStringList fields = line.simplified().split(u' ', Qt::SkipEmptyParts);
            if (fields.size() > 1 && fields.first() == QLatin1String("127.0.0.1"))
                names << fields.mid(1);
        }
    }
    if (names.isEmpty())
        QSKIP("the hosts file of this machine does not name 127.0.0.1");

    // The sockets are stopped before the check, because a failing QVERIFY2 returns from the
    // function at once and would skip StopSockets().
    PingMe::StartSockets();
    const QString name = PingMe::AddrToName(QStringLiteral("127.0.0.1"), systemResolver());
    PingMe::StopSockets();
    // The system may answer with any of the names listed for the address, so the test asks only
    // that the answer is among them.
    QVERIFY2(
        names.contains(name), qPrintable(name + QStringLiteral(" not in ") + names.join(u' ')));
}

QTEST_GUILESS_MAIN(TestPingMe)
#include "tst_pingme.moc"
