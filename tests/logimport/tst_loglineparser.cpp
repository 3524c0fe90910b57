/*
 * Runs single log lines through parseLogLine() and compares the returned flag and the filled
 * ParsedLine with what a table row expects. A slot ending in _data fills the table, and Qt Test
 * then runs the slot of the same name once per row. An empty expected value list or date stands
 * for "no record", except in the number table, which has a flag for it. Small helpers turn a
 * QByteArray into the view the parser takes, turn the result back into bytes and build the
 * expected lists. The tables split the work: keys, marker and head layout, then date ranges,
 * number ranges, and the three head forms with the year a yearless one gets.
 */
#include "logimport/LogLineParser.h"

#include <QtTest>

#include <initializer_list>
#include <limits>
#include <utility>

using namespace virel;

namespace {

// A head as the syslog server writes it: sender address, date, time, year, host, tag.
const QByteArray kHead = QByteArrayLiteral("192.168.0.1 Jun 26 12:34:56 2006 FW-Virel kernel: ");
// The date of kHead as the parser writes it, and the default expectation of addParseRow(). Most
// rows with a hand-written head use the same moment, so changing kHead or this text alone breaks
// them.
const QByteArray kHeadDate = QByteArrayLiteral("2006-06-26 12:34:56");
// When the log was written, for the lines whose head has no year. Tftpd32's lines carry
// their own, far from this one.
constexpr LogFileMonth kWritten { 2026, 12 };

// The connection message as the firewall sends it, whatever the syslog server puts before it.
const QByteArray kMessage = QByteArrayLiteral(
    "NOTICE CONN: conn=close connipproto=UDP connrecvif=lan connsrcip=192.168.0.15 "
    "connsrcport=1025 conndestif=wan conndestip=8.8.8.8 conndestport=53 origsent=75 "
    "termsent=146 rule=LAN_to_WAN");

// The view does not own its bytes, so the array must outlive the parse and the use of its result.
// The tests therefore keep the line in a named local instead of passing a temporary.
std::string_view view(const QByteArray& bytes)
{
    // The length is passed on, not searched for, so a NUL byte inside a line does not end it. The
    // cast is needed because braces refuse the narrowing from a signed to an unsigned size.
    return { bytes.constData(), static_cast<std::size_t>(bytes.size()) };
}

// Makes a copy of its own with an explicit length, as a string_view need not end in a NUL byte.
QByteArray bytes(std::string_view text)
{
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// The eleven key values in field order: "0" (a missing key) except where given.
QByteArrayList keyValues(std::initializer_list<std::pair<Field, QByteArray>> given = {})
{
    // The list has kKeyFieldCount entries whatever is given, so it is never empty, which leaves
    // the empty list free to mean "no record". For example, rule given as open text "R" changes
    // just that entry and the other ten stay "0".
    QByteArrayList values(static_cast<qsizetype>(kKeyFieldCount), QByteArrayLiteral("0"));
    for (const auto& [field, value] : given)
        values[static_cast<qsizetype>(index(field))] = value;
    // A pair replaces the "0" at the index of its field, so pairs may come in any order, and a
    // second pair for one field would overwrite the first.
    return values;
}

// Copies the parsed values, in the order the parser stores them, into the same list type as the
// expectation, so that one QCOMPARE covers all fields.
QByteArrayList valuesOf(const ParsedLine& parsed)
{
    QByteArrayList values;
    for (const std::string_view value : parsed.values)
        values.append(bytes(value));
    return values;
}

// Columns of the parse table: the whole line, and either the expected key values and
// date or an empty value list for "no record".
void addParseRow(const char* name, const QByteArray& line, const QByteArrayList& values,
    const QByteArray& date = kHeadDate)
{
    // Without expected values the date is dropped too, since parse() stops before it would compare
    // one.
    QTest::newRow(name) << line << values << (values.isEmpty() ? QByteArray() : date);
}

// The empty list tells parse() that parseLogLine() must return false.
void addNoRecordRow(const char* name, const QByteArray& line)
{
    addParseRow(name, line, {});
}

} // namespace

// Qt Test finds the tests through the private slots, so a new table needs a slot whose name is
// that of its test plus _data. reusedResultIsReset() has no table and runs once.
class TestLogLineParser : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parse_data();
    void parse();
    void headDate_data();
    void headDate();
    void numberFields_data();
    void numberFields();
    void reusedResultIsReset();
    void syslogForms_data();
    void syslogForms();
};

// The rows pin down a plain text search: a key is its name directly followed by "=", found at its
// first place in the line, and its value runs to the next blank. Rows that expect a record need a
// head with a valid date as well as the marker, or they would fail for another reason than the one
// they name.
void TestLogLineParser::parse_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArrayList>("values");
    QTest::addColumn<QByteArray>("date");

    addParseRow("full connection line",
        kHead
            + "CONN: conn=open connipproto=TCP connrecvif=lan connsrcip=192.168.0.15 "
              "connsrcport=3345 conndestif=wan conndestip=64.233.161.99 conndestport=80 "
              "origsent=0 termsent=0 rule=LAN_to_WAN",
        { "open", "TCP", "lan", "192.168.0.15", "3345", "wan", "64.233.161.99", "80", "0", "0",
            "LAN_to_WAN" });
    // All eleven values differ, so two swapped fields would show. The ports and byte counts get
    // digits because a non-number there would make the whole line "no record".
    addParseRow("keys in any order",
        kHead
            + "CONN: rule=R termsent=9 origsent=8 conndestport=7 conndestip=D conndestif=I "
              "connsrcport=5 connsrcip=S connrecvif=V connipproto=P conn=C",
        { "C", "P", "V", "S", "5", "I", "D", "7", "8", "9", "R" });

    // Keys.
    addParseRow("no keys gives all zeros", kHead + "CONN: nothing to see here", keyValues());
    // Key names are case-sensitive, unlike month names: RULE= leaves the rule at "0".
    addParseRow("key in capitals is not found", kHead + "CONN: RULE=LAN_to_WAN conn=open",
        keyValues({ { Field::Conn, "open" } }));
    addParseRow("value at end of line runs to the end", kHead + "CONN: conn=open rule=LAN_to_WAN",
        keyValues({ { Field::Conn, "open" }, { Field::Rule, "LAN_to_WAN" } }));
    // The blank that would end the value is its first character here, and the value then does not
    // stop at later blanks either. The keys inside that text are still found on their own.
    addParseRow("blank right after = takes the rest of the line",
        kHead + "CONN: conn= connipproto=TCP rule=R",
        keyValues({ { Field::Conn, " connipproto=TCP rule=R" }, { Field::ConnIpProto, "TCP" },
            { Field::Rule, "R" } }));
    // A key that is present but empty gives "", while a missing key gives "0". For a number field
    // the same form refuses the line, as numberFields_data() shows.
    addParseRow("= at end of line gives an empty value", kHead + "CONN: conn=open rule=",
        keyValues({ { Field::Conn, "open" }, { Field::Rule, "" } }));
    // The "=" belongs to what is searched for: in connipproto= the letters conn are followed by
    // "i", so conn stays "0".
    addParseRow("longer keys starting with conn do not match conn",
        kHead + "CONN: connipproto=TCP connrecvif=lan conndestip=1.2.3.4",
        keyValues({ { Field::ConnIpProto, "TCP" }, { Field::ConnRecvIf, "lan" },
            { Field::ConnDestIp, "1.2.3.4" } }));
    // Nothing is required before the name, so xconn=open contains conn=open and myrule=R contains
    // rule=R.
    addParseRow("key at the end of a longer word", kHead + "CONN: xconn=open myrule=R",
        keyValues({ { Field::Conn, "open" }, { Field::Rule, "R" } }));
    // Finding one value does not use up its text: rule keeps "a,conn=b" whole, and conn is found
    // inside it.
    addParseRow("key inside another value", kHead + "CONN: rule=a,conn=b",
        keyValues({ { Field::Conn, "b" }, { Field::Rule, "a,conn=b" } }));
    addParseRow("first occurrence wins", kHead + "CONN: conn=open rule=A conn=close rule=B",
        keyValues({ { Field::Conn, "open" }, { Field::Rule, "A" } }));
    // Here conn comes before connipproto in field order but after it in the line. A search for
    // connipproto that went on from where conn was found would reach UDP; the expected TCP needs a
    // search from the start.
    addParseRow("repeated key after a key that precedes it in field order",
        kHead + "CONN: connipproto=TCP conn=open connipproto=UDP",
        keyValues({ { Field::Conn, "open" }, { Field::ConnIpProto, "TCP" } }));
    // The first rule= stands inside the value of conndestif, and it wins over the separate
    // rule=outer that follows.
    addParseRow("first occurrence inside an earlier value wins",
        kHead + "CONN: conndestif=x,rule=inner rule=outer",
        keyValues({ { Field::ConnDestIf, "x,rule=inner" }, { Field::Rule, "inner" } }));
    // Neither "conn rule" nor "conn =x" has the "=" directly after the name, so conn stays "0".
    addParseRow("name without = is not a key", kHead + "CONN: conn rule rule=R conn =x",
        keyValues({ { Field::Rule, "R" } }));
    // Quotation marks do not hold a value together: it ends at the first blank, after LAN, with
    // the opening mark kept.
    addParseRow("quotation marks are ordinary characters", kHead + "CONN: rule=\"LAN to WAN\"",
        keyValues({ { Field::Rule, "\"LAN" } }));
    addParseRow("only a blank ends a value", kHead + "CONN: rule=a\tb,c;d e",
        keyValues({ { Field::Rule, "a\tb,c;d" } }));
    // An array with sizeof, because a length taken from the text would stop at the inner NUL. The
    // 1 subtracted is the NUL that ends the literal.
    static const char withNul[] = "CONN: rule=a\0b c";
    addParseRow("NUL byte is an ordinary character",
        kHead + QByteArray(withNul, sizeof withNul - 1),
        keyValues({ { Field::Rule, QByteArray("a\0b", 3) } }));
    // The 40000 filler bytes put the key past 32768, where a position kept in 16 signed bits would
    // overflow.
    addParseRow("key far beyond 32 KiB", kHead + "CONN: " + QByteArray(40000, 'x') + " rule=far",
        keyValues({ { Field::Rule, "far" } }));
    // Here "=" has nothing before it, the edge case for a parser that looks back from "=" for a
    // name. The word after it is no key either, as a blank follows it.
    addParseRow("line starting with =",
        QByteArrayLiteral("=conn Jun 26 12:34:56 2006 host: CONN: conn=open"),
        keyValues({ { Field::Conn, "open" } }));
    // Keys are looked for in the whole line, not just after the marker: rule=H is token 0 of the
    // head, and conn=open stands between head and marker.
    addParseRow("key before the marker and in the head",
        QByteArrayLiteral("rule=H Jun 26 12:34:56 2006 host: conn=open CONN:"),
        keyValues({ { Field::Conn, "open" }, { Field::Rule, "H" } }));

    // Connection marker.
    addNoRecordRow("no marker", kHead + "DROP: conn=open rule=R");
    // The marker is matched with its case, so "Conn:" does not make the line a connection record.
    addNoRecordRow("marker in other case", kHead + "Conn: conn=open rule=R");
    addParseRow(
        "marker at end of line", kHead + "conn=open CONN:", keyValues({ { Field::Conn, "open" } }));
    // The blank after the marker is not required, because the head was already ended by the
    // "kernel: " of kHead.
    addParseRow("marker without blank after it", kHead + "CONN:conn=open",
        keyValues({ { Field::Conn, "open" } }));

    // Head.
    addNoRecordRow(
        "no colon blank", QByteArrayLiteral("A Jun 26 12:34:56 2006 host CONN:conn=open"));
    // The head ends at the first colon followed by a blank, here after "A Jun 26", which leaves
    // three tokens and no time or year.
    addNoRecordRow("colon blank inside the head cuts it short",
        QByteArrayLiteral("A Jun 26: 12:34:56 2006 host CONN: conn=open"));
    addNoRecordRow("head of one token", QByteArrayLiteral("A: CONN: conn=open"));
    // The year would be token 4, and the tokens end at 3. The yearless syslog form does not apply,
    // as the line starts with a sender and not with the month.
    addNoRecordRow("head with month but only four tokens",
        QByteArrayLiteral("A Jun 26 12:34:56: CONN: conn=open"));
    addParseRow("head of exactly five tokens",
        QByteArrayLiteral("A Jun 26 12:34:56 2006: CONN: conn=open"),
        keyValues({ { Field::Conn, "open" } }));
    // The first colon with a blank is the marker's own, so the head is "A Jun 26 12:34:56 2006
    // CONN". The marker is still recognised although it took part in ending the head.
    addParseRow("marker ends the head", QByteArrayLiteral("A Jun 26 12:34:56 2006 CONN: conn=open"),
        keyValues({ { Field::Conn, "open" } }));
    // Not Tftpd32's form, whose token 1 would be the day, but the traditional syslog
    // form: the year after the time is a host name, and the year is the log file's.
    addParseRow("head without sender reads as the syslog form",
        QByteArrayLiteral("Jun 26 12:34:56 2006 host: CONN: conn=open"),
        keyValues({ { Field::Conn, "open" } }), "2026-06-26 12:34:56");
    // The empty token counts, so Jun is still token 1, where this form expects the month.
    addParseRow("leading blank gives an empty token 0",
        QByteArrayLiteral(" Jun 26 12:34:56 2006 host: CONN: conn=open"),
        keyValues({ { Field::Conn, "open" } }));
    // Each blank separates, so token 2, the day, is empty and 26 lands where the time belongs. In
    // the syslog form without a sender one padding blank is accepted; see syslogForms_data().
    addNoRecordRow("two blanks between month and day shift the tokens",
        QByteArrayLiteral("A Jun  26 12:34:56 2006 host: CONN: conn=open"));
    addNoRecordRow("two blanks between time and year shift the tokens",
        QByteArrayLiteral("A Jun 26 12:34:56  2006 host: CONN: conn=open"));
    // The extra blank makes an empty token 5, and the date needs only tokens 1 to 4.
    addParseRow("two blanks after the year do not matter",
        QByteArrayLiteral("A Jun 26 12:34:56 2006  host: CONN: conn=open"),
        keyValues({ { Field::Conn, "open" } }));
    // The tab keeps "A" and "Jun" together as token 0, so token 1 is "26" and no month.
    addNoRecordRow("tab is not a token separator",
        QByteArrayLiteral("A\tJun 26 12:34:56 2006 host: CONN: conn=open"));
    addParseRow("month in capitals",
        QByteArrayLiteral("A JUN 26 12:34:56 2006 host: CONN: conn=open"),
        keyValues({ { Field::Conn, "open" } }));
    addParseRow("month in small letters",
        QByteArrayLiteral("A jun 26 12:34:56 2006 host: CONN: conn=open"),
        keyValues({ { Field::Conn, "open" } }));
    addNoRecordRow(
        "full month name", QByteArrayLiteral("A June 26 12:34:56 2006 host: CONN: conn=open"));
    // An unreadable number refuses the whole line instead of counting as 0; only a missing key
    // counts as 0.
    addNoRecordRow(
        "number field that is not a number", kHead + "CONN: conn=open conndestport=http");
}

// Compares the flag first, then the key values, then the date. The name and type in each QFETCH
// must match a column of parse_data().
void TestLogLineParser::parse()
{
    QFETCH(QByteArray, line);
    QFETCH(QByteArrayList, values);
    QFETCH(QByteArray, date);

    ParsedLine parsed;
    const bool isRecord = parseLogLine(view(line), parsed, kWritten);
    QCOMPARE(isRecord, !values.isEmpty());
    // A failed QCOMPARE leaves the slot, so from here on the flag is as expected. A refused line
    // has nothing more to compare, and what it leaves in the result is not tested.
    if (!isRecord)
        return;
    QCOMPARE(valuesOf(parsed), values);
    QCOMPARE(bytes(parsed.dateText()), date);
}

// All heads here have the sender form, with "A" as the sender. The accepted rows sit on the edges
// of the valid ranges and the refused ones just outside them or in a wrong shape.
void TestLogLineParser::headDate_data()
{
    // The head of the line; the expected date text, or empty for "no record".
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("date");

    QTest::newRow("example head") << QByteArray("A Jun 26 12:34:56 2006")
                                  << QByteArray("2006-06-26 12:34:56");
    QTest::newRow("single digits are padded")
        << QByteArray("A Jul 1 1:2:3 2006") << QByteArray("2006-07-01 01:02:03");
    QTest::newRow("leading zeros")
        << QByteArray("A Jul 01 01:02:03 2006") << QByteArray("2006-07-01 01:02:03");
    // 9999 is the last year that four digits can hold, as 1000 in the next row is the first one
    // accepted.
    QTest::newRow("mixed case month")
        << QByteArray("A dEc 31 23:59:59 9999") << QByteArray("9999-12-31 23:59:59");
    QTest::newRow("earliest year")
        << QByteArray("A Jan 1 0:0:0 1000") << QByteArray("1000-01-01 00:00:00");
    const char* const months[]
        = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    for (int m = 0; m < 12; ++m) {
        const QByteArray name = QByteArray("month ") + months[m];
        // The month number is padded to two digits: m = 0 gives "01" and m = 11 gives "12". The +
        // binds tighter than <<, so the pieces become one date before they enter the column.
        QTest::newRow(name.constData()) << (QByteArray("A ") + months[m] + " 15 10:00:00 2006")
                                        << QByteArray("2006-")
                + QByteArray::number(m + 1).rightJustified(2, '0') + "-15 10:00:00";
    }

    // Day.
    QTest::newRow("Jan 31") << QByteArray("A Jan 31 0:0:0 2006")
                            << QByteArray("2006-01-31 00:00:00");
    // The day is checked against the length of its month, not just against 31.
    QTest::newRow("Apr 31") << QByteArray("A Apr 31 0:0:0 2006") << QByteArray();
    QTest::newRow("Feb 29 in a leap year")
        << QByteArray("A Feb 29 0:0:0 2004") << QByteArray("2004-02-29 00:00:00");
    QTest::newRow("Feb 29 in a common year") << QByteArray("A Feb 29 0:0:0 2006") << QByteArray();
    // 1900 divides by 100 but not by 400, so it has no Feb 29; 2000 in the next row divides by 400
    // and has one.
    QTest::newRow("Feb 29 in a century") << QByteArray("A Feb 29 0:0:0 1900") << QByteArray();
    QTest::newRow("Feb 29 in a 400th year")
        << QByteArray("A Feb 29 0:0:0 2000") << QByteArray("2000-02-29 00:00:00");
    QTest::newRow("Feb 30 in a leap year") << QByteArray("A Feb 30 0:0:0 2004") << QByteArray();
    QTest::newRow("day 0") << QByteArray("A Jun 0 12:34:56 2006") << QByteArray();
    // The value would be 26, but a day may have two digits at most. The hour 012 below is refused
    // in the same way.
    QTest::newRow("day of three digits") << QByteArray("A Jun 026 12:34:56 2006") << QByteArray();
    QTest::newRow("day with sign") << QByteArray("A Jun +6 12:34:56 2006") << QByteArray();
    QTest::newRow("day with letter") << QByteArray("A Jun 2a 12:34:56 2006") << QByteArray();

    // Time.
    QTest::newRow("midnight") << QByteArray("A Jun 26 00:00:00 2006")
                              << QByteArray("2006-06-26 00:00:00");
    QTest::newRow("hour 24") << QByteArray("A Jun 26 24:00:00 2006") << QByteArray();
    QTest::newRow("minute 60") << QByteArray("A Jun 26 12:60:00 2006") << QByteArray();
    QTest::newRow("second 60") << QByteArray("A Jun 26 12:34:60 2006") << QByteArray();
    QTest::newRow("hours and minutes only") << QByteArray("A Jun 26 12:34 2006") << QByteArray();
    QTest::newRow("four time parts") << QByteArray("A Jun 26 12:34:56:00 2006") << QByteArray();
    QTest::newRow("hour of three digits") << QByteArray("A Jun 26 012:34:56 2006") << QByteArray();
    QTest::newRow("empty minutes") << QByteArray("A Jun 26 12::56 2006") << QByteArray();
    QTest::newRow("empty hours") << QByteArray("A Jun 26 :34:56 2006") << QByteArray();
    // A fraction is accepted in the RFC 3339 form only; see syslogForms_data().
    QTest::newRow("fraction of a second") << QByteArray("A Jun 26 12:34:56.5 2006") << QByteArray();

    // Year.
    QTest::newRow("year of three digits") << QByteArray("A Jun 26 12:34:56 206") << QByteArray();
    QTest::newRow("year of five digits") << QByteArray("A Jun 26 12:34:56 20066") << QByteArray();
    // Four digits are not enough: the value must be at least 1000.
    QTest::newRow("year below 1000") << QByteArray("A Jun 26 12:34:56 0999") << QByteArray();
    QTest::newRow("negative year") << QByteArray("A Jun 26 12:34:56 -206") << QByteArray();
    QTest::newRow("year with letter") << QByteArray("A Jun 26 12:34:56 2OO6") << QByteArray();
    // The head ends in a blank, so token 4 exists but is empty, unlike the head of four tokens in
    // parse_data().
    QTest::newRow("empty year") << QByteArray("A Jun 26 12:34:56 ") << QByteArray();
}

// The added text closes the head and supplies the marker and a readable key, so whether the line
// is a record depends on the head alone.
void TestLogLineParser::headDate()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, date);

    const QByteArray line = head + ": CONN: conn=open";
    ParsedLine parsed;
    const bool isRecord = parseLogLine(view(line), parsed, kWritten);
    QCOMPARE(isRecord, !date.isEmpty());
    if (isRecord)
        QCOMPARE(bytes(parsed.dateText()), date);
}

void TestLogLineParser::numberFields_data()
{
    // The key=value text after the marker, the field looked at, and its expected number;
    // isRecord false when the line must give "no record".
    QTest::addColumn<QByteArray>("keys");
    // The field travels as its index, which numberFields() uses as the subscript into
    // parsed.numbers.
    QTest::addColumn<int>("field");
    QTest::addColumn<bool>("isRecord");
    QTest::addColumn<qint64>("number");

    const int srcPort = static_cast<int>(index(Field::ConnSrcPort));
    const int destPort = static_cast<int>(index(Field::ConnDestPort));
    const int origSent = static_cast<int>(index(Field::OrigSent));
    const int termSent = static_cast<int>(index(Field::TermSent));
    // A text field, to show that numbers has an entry for it too, which stays 0 even when the text
    // is "12".
    const int recvIf = static_cast<int>(index(Field::ConnRecvIf));

    QTest::newRow("port") << QByteArray("connsrcport=3345") << srcPort << true << qint64(3345);
    QTest::newRow("missing key gives 0")
        << QByteArray("conn=open") << destPort << true << qint64(0);
    QTest::newRow("leading zeros")
        << QByteArray("conndestport=0080") << destPort << true << qint64(80);
    // The number of digits alone must not refuse a value; what counts is the value without its
    // leading zeros.
    QTest::newRow("more than 19 digits, all but two leading zeros")
        << QByteArray("origsent=00000000000000000000000042") << origSent << true << qint64(42);
    // 32 unsigned bits end at 4294967295, so this count would be cut off in a narrower type.
    QTest::newRow("byte count above 32 bits")
        << QByteArray("origsent=5000000000") << origSent << true << qint64(5000000000);
    QTest::newRow("negative") << QByteArray("termsent=-5") << termSent << true << qint64(-5);
    QTest::newRow("minus zero") << QByteArray("termsent=-0") << termSent << true << qint64(0);
    // Ports are held to the int64 range only, with no check against real port numbers.
    QTest::newRow("int64 max") << QByteArray("connsrcport=9223372036854775807") << srcPort << true
                               << std::numeric_limits<qint64>::max();
    // The magnitude is one more than int64 max, so reading the digits as a positive int64 and
    // negating at the end would overflow.
    QTest::newRow("int64 min") << QByteArray("conndestport=-9223372036854775808") << destPort
                               << true << std::numeric_limits<qint64>::min();
    // The bound itself is still accepted, with either sign. It leaves room for sums: 9223 counts
    // of this size add up to 9223000000000000000, just under the int64 max of 9223372036854775807.
    QTest::newRow("byte count at the bound")
        << QByteArray("origsent=1000000000000000") << origSent << true << qint64(kMaxByteCount);
    QTest::newRow("negative byte count at the bound")
        << QByteArray("termsent=-1000000000000000") << termSent << true << qint64(-kMaxByteCount);
    QTest::newRow("text field has number 0")
        << QByteArray("connrecvif=12") << recvIf << true << qint64(0);

    // A byte count past the bound reads as an unreadable number: sums of it would wrap.
    QTest::newRow("byte count one above the bound")
        << QByteArray("origsent=1000000000000001") << origSent << false << qint64(0);
    QTest::newRow("negative byte count one below the bound")
        << QByteArray("termsent=-1000000000000001") << termSent << false << qint64(0);
    // The same digits are accepted for connsrcport above, so it is the bound on byte counts that
    // refuses them here.
    QTest::newRow("byte count int64 max")
        << QByteArray("termsent=9223372036854775807") << termSent << false << qint64(0);
    QTest::newRow("byte count int64 min")
        << QByteArray("origsent=-9223372036854775808") << origSent << false << qint64(0);
    QTest::newRow("above int64 max")
        << QByteArray("termsent=9223372036854775808") << termSent << false << qint64(0);
    QTest::newRow("below int64 min")
        << QByteArray("termsent=-9223372036854775809") << termSent << false << qint64(0);
    // This is 2 to the power of 64, which wraps to exactly 0 in 64-bit arithmetic, so an overflow
    // that went unnoticed would look like a valid count.
    QTest::newRow("twenty digits")
        << QByteArray("origsent=18446744073709551616") << origSent << false << qint64(0);
    QTest::newRow("plus sign") << QByteArray("origsent=+5") << origSent << false << qint64(0);
    QTest::newRow("lone minus") << QByteArray("origsent=-") << origSent << false << qint64(0);
    QTest::newRow("two minus signs")
        << QByteArray("origsent=--5") << origSent << false << qint64(0);
    QTest::newRow("fraction") << QByteArray("origsent=1.5") << origSent << false << qint64(0);
    QTest::newRow("trailing letter")
        << QByteArray("conndestport=80a") << destPort << false << qint64(0);
    // An empty value is not a number, while a missing termsent would read as 0.
    QTest::newRow("empty value at end of line")
        << QByteArray("conn=open termsent=") << termSent << false << qint64(0);
    // The value is " 3345" with its blank, and the blank makes it unreadable as a number.
    QTest::newRow("blank after = takes the rest of the line")
        << QByteArray("connsrcport= 3345") << srcPort << false << qint64(0);
}

void TestLogLineParser::numberFields()
{
    QFETCH(QByteArray, keys);
    QFETCH(int, field);
    QFETCH(bool, isRecord);
    QFETCH(qint64, number);

    const QByteArray line = kHead + "CONN: " + keys;
    ParsedLine parsed;
    QCOMPARE(parseLogLine(view(line), parsed, kWritten), isRecord);
    // For refused lines the number in the row is just a filler and is not compared. The cast gives
    // both sides the type qint64, as QCOMPARE wants equal types and std::int64_t may be a
    // different one of the same size.
    if (isRecord)
        QCOMPARE(static_cast<qint64>(parsed.numbers[static_cast<std::size_t>(field)]), number);
}

void TestLogLineParser::reusedResultIsReset()
{
    // The import parses every line into the same result: nothing of an earlier line may remain.
    const QByteArray full = kHead
        + "CONN: conn=open connipproto=TCP connrecvif=lan connsrcip=10.0.0.1 "
          "connsrcport=1 conndestif=wan conndestip=10.0.0.2 conndestport=2 "
          "origsent=3 termsent=4 rule=R";
    // Sets no key and has another date, so a value, number or date left over from the full line
    // would show. The order of the two parses matters: the full line must come first.
    const QByteArray bare = QByteArrayLiteral("A Jul 1 1:2:3 2007 host: CONN: nothing");
    ParsedLine parsed;
    QVERIFY(parseLogLine(view(full), parsed, kWritten));
    QVERIFY(parseLogLine(view(bare), parsed, kWritten));
    QCOMPARE(valuesOf(parsed), keyValues());
    // The numbers are stored apart from the texts, so resetting the values does not prove that
    // these were reset.
    for (const std::int64_t number : parsed.numbers)
        QCOMPARE(number, std::int64_t(0));
    QCOMPARE(bytes(parsed.dateText()), QByteArray("2007-07-01 01:02:03"));
}

// The three head forms differ in where the year comes from: Tftpd32 and RFC 3339 lines carry it,
// and a traditional line takes it from the time the file was written.
void TestLogLineParser::syslogForms_data()
{
    // The head of the line, when the log was last written, and the expected date text, or
    // empty for "no record".
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<int>("writtenYear");
    QTest::addColumn<int>("writtenMonth");
    QTest::addColumn<QByteArray>("date");

    const auto row = [](const char* name, const char* head, int year, int month, const char* date) {
        QTest::newRow(name) << QByteArray(head) << year << month << QByteArray(date);
    };

    // Tftpd32: the year of the line, whenever the file was written.
    row("Tftpd32", "192.168.0.1 Dec 24 02:17:07 2006 FW-Virel kernel", 2027, 1,
        "2006-12-24 02:17:07");

    // Traditional: the year of the file, the year before for a later month.
    row("traditional", "Dec 24 02:17:07 fw1 Virel", 2026, 12, "2026-12-24 02:17:07");
    // Month 12 is later than the file's month 1, so the line is from the year before: 2027 - 1 =
    // 2026.
    row("traditional, December in a file written in January", "Dec 31 23:59:59 fw1 Virel", 2027, 1,
        "2026-12-31 23:59:59");
    row("traditional, January in a file written in January", "Jan  1 00:00:01 fw1 Virel", 2027, 1,
        "2027-01-01 00:00:01");
    // Month 1 is not later than month 12, so the file's own year holds, even with eleven months in
    // between.
    row("traditional, January in a file written in December", "Jan  1 00:00:01 fw1 Virel", 2026, 12,
        "2026-01-01 00:00:01");
    // Month 2 is later than month 1, which gives 2024. The leap year check must use this derived
    // year, because 2025 has no Feb 29.
    row("traditional, Feb 29 of the year before, a leap year", "Feb 29 12:00:00 fw1 Virel", 2025, 1,
        "2024-02-29 12:00:00");
    // Written in March, the same head gets the year 2025 itself, and the day does not exist.
    row("traditional, Feb 29 in a common year", "Feb 29 12:00:00 fw1 Virel", 2025, 3, "");
    // This form pads a one-digit day with a blank to two places, so the two blanks here are no
    // shifted token. The padding goes with one digit only: two digits after it, or a second
    // padding blank, are refused below.
    row("traditional, day padded with a blank", "Dec  4 02:17:07 fw1 Virel", 2026, 12,
        "2026-12-04 02:17:07");
    row("traditional, day not padded", "Dec 4 02:17:07 fw1 Virel", 2026, 12, "2026-12-04 02:17:07");
    row("traditional, day with a leading zero", "Dec 04 02:17:07 fw1 Virel", 2026, 12,
        "2026-12-04 02:17:07");
    row("traditional, month in small letters", "dec 24 02:17:07 fw1 Virel", 2026, 12,
        "2026-12-24 02:17:07");
    // The date and time are enough; host and tag are not required.
    row("traditional, without host and tag", "Dec 24 02:17:07", 2026, 12, "2026-12-24 02:17:07");
    row("traditional, padding before two digits", "Dec  24 02:17:07 fw1 Virel", 2026, 12, "");
    row("traditional, two padding blanks", "Dec   4 02:17:07 fw1 Virel", 2026, 12, "");
    row("traditional, day 32", "Dec 32 02:17:07 fw1 Virel", 2026, 12, "");
    row("traditional, no time", "Dec 24 fw1 Virel", 2026, 12, "");
    row("traditional, hour 24", "Dec 24 24:00:00 fw1 Virel", 2026, 12, "");
    row("traditional, full month name", "December 24 02:17:07 fw1 Virel", 2026, 12, "");

    // RFC 3339: the date and time as written, the offset not applied.
    row("RFC 3339", "2026-12-24T02:17:07.123456+03:00 fw1 Virel", 2027, 1, "2026-12-24 02:17:07");
    // The year 2027 comes from the line, although the file is said to be written in 2026.
    row("RFC 3339, UTC", "2027-01-01T00:00:00Z fw1 Virel", 2026, 12, "2027-01-01 00:00:00");
    // Applying the offset would give 2026-07-01 04:59:59 in UTC; the text keeps the sender's own
    // date and time.
    row("RFC 3339, offset that would change the day", "2026-06-30T23:59:59-05:00 fw1 Virel", 2026,
        12, "2026-06-30 23:59:59");
    // The letters may be small, and the fraction is dropped, not rounded: 59.5 stays 59.
    row("RFC 3339, small t and z", "2026-06-30t23:59:59.5z fw1 Virel", 2026, 12,
        "2026-06-30 23:59:59");
    // The offset is not used but must be there, as "Z" or as hours and minutes with a colon.
    row("RFC 3339, without offset", "2026-12-24T02:17:07 fw1 Virel", 2026, 12, "");
    row("RFC 3339, fraction without digits", "2026-12-24T02:17:07.+03:00 fw1 Virel", 2026, 12, "");
    row("RFC 3339, offset without colon", "2026-12-24T02:17:07+0300 fw1 Virel", 2026, 12, "");
    row("RFC 3339, blank for T", "2026-12-24 02:17:07+03:00 fw1 Virel", 2026, 12, "");
    row("RFC 3339, month 13", "2026-13-24T02:17:07+03:00 fw1 Virel", 2026, 12, "");
    row("RFC 3339, Feb 29 in a common year", "2025-02-29T02:17:07+03:00 fw1 Virel", 2026, 12, "");
    // Second 60 is refused here as in the Tftpd32 form.
    row("RFC 3339, second 60", "2026-12-31T23:59:60Z fw1 Virel", 2026, 12, "");
    row("RFC 3339, year below 1000", "0999-12-24T02:17:07Z fw1 Virel", 2026, 12, "");
}

// Puts one fixed message behind every head, so that a head form that disturbs the reading of the
// keys shows as well as a wrong date.
void TestLogLineParser::syslogForms()
{
    QFETCH(QByteArray, head);
    QFETCH(int, writtenYear);
    QFETCH(int, writtenMonth);
    QFETCH(QByteArray, date);

    const QByteArray line = head + ": " + kMessage;
    ParsedLine parsed;
    // The braces build the LogFileMonth, year first and then month, in the same order as kWritten.
    const bool isRecord = parseLogLine(view(line), parsed, { writtenYear, writtenMonth });
    QCOMPARE(isRecord, !date.isEmpty());
    if (!isRecord)
        return;
    QCOMPARE(bytes(parsed.dateText()), date);
    // The message reads the same behind every head.
    QCOMPARE(valuesOf(parsed),
        keyValues(
            { { Field::Conn, "close" }, { Field::ConnIpProto, "UDP" }, { Field::ConnRecvIf, "lan" },
                { Field::ConnSrcIp, "192.168.0.15" }, { Field::ConnSrcPort, "1025" },
                { Field::ConnDestIf, "wan" }, { Field::ConnDestIp, "8.8.8.8" },
                { Field::ConnDestPort, "53" }, { Field::OrigSent, "75" },
                { Field::TermSent, "146" }, { Field::Rule, "LAN_to_WAN" } }));
}

// Supplies a main() with an event loop but no GUI, so the test runs without a display. The moc
// file is included after the class because a Q_OBJECT class defined in a .cpp file needs its
// generated code in the same file.
QTEST_GUILESS_MAIN(TestLogLineParser)
#include "tst_loglineparser.moc"
