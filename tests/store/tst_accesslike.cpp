/*
 * Checks wildcard matching and letter-case folding by direct calls, inside in-memory SQLite
 * databases and on a PostgreSQL server, so that the engines give the same answers. One table of
 * texts and patterns feeds both the direct matcher and the regular expression built for the
 * server. The SQLite tests open a new database each and register the functions on that connection
 * before relying on them; scalar() and lowerOf() turn failures into values that a comparison can
 * show. The server tests share one connection and skip their rows when it is not open.
 */
#include "store/AccessLike.h"
#include "store/SqlDialect.h"
#include "store/server/PgConnection.h"
#include "store/server/ServerAddress.h"
#include "store/server/ServerLike.h"

#include <QByteArray>
#include <QList>
#include <QTest>
#include <QVariant>

#include <sqlite3.h>

#include <algorithm>
#include <memory>

using virel::accessLikeMatch;

namespace {

// Zero in the escape column means that no character escapes, so a backslash in such a row is an
// ordinary character.
constexpr uint kNoEscape = 0;

// unique_ptr calls this for a non-null handle only. sqlite3_close() refuses with SQLITE_BUSY while
// a statement is unfinalized, so the helpers below finalize what they prepared before they return.
struct DbCloser {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using DbPtr = std::unique_ptr<sqlite3, DbCloser>;

// The value of the first column of the first row, or an invalid QVariant for NULL.
QVariant scalar(sqlite3* db, const char* sql, const QList<QByteArray>& parameters = {})
{
    sqlite3_stmt* statement = nullptr;
    // A failed prepare leaves the statement null, so this early return has nothing to finalize.
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
        qWarning("prepare failed: %s", sqlite3_errmsg(db));
        return QStringLiteral("prepare failed");
    }
    // SQLite numbers parameters from 1, the list from 0. SQLITE_TRANSIENT makes SQLite copy the
    // bytes, so the caller's temporary list need not outlive the binding.
    for (int i = 0; i < parameters.size(); ++i)
        sqlite3_bind_text(statement, i + 1, parameters[i].constData(), int(parameters[i].size()),
            SQLITE_TRANSIENT);
    // A text stands for a missing row, which keeps it apart from NULL (an invalid QVariant) and
    // from the integers the queries give.
    QVariant result = QStringLiteral("no row");
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW) {
        result = sqlite3_column_type(statement, 0) == SQLITE_NULL
            ? QVariant()
            : QVariant(sqlite3_column_int64(statement, 0));
    } else if (rc != SQLITE_DONE) {
        // A failure while the statement runs becomes the result itself, so a test can compare
        // SQLite's message; throughSqlite() does so for a two-character ESCAPE.
        result = QString::fromUtf8(sqlite3_errmsg(db));
    }
    sqlite3_finalize(statement);
    return result;
}

// lower(?) of the bytes given, through SQLite; a null QByteArray for NULL.
QByteArray lowerOf(sqlite3* db, const char* sql, const QByteArray& text = {})
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
        return QByteArrayLiteral("prepare failed");
    // For a statement without a placeholder, such as SELECT lower(NULL), this bind returns
    // SQLITE_RANGE; the code is ignored and the statement runs unchanged.
    sqlite3_bind_text(statement, 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    QByteArray result = QByteArrayLiteral("no row");
    if (sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_type(statement, 0) != SQLITE_NULL)
        result = QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)),
            sqlite3_column_bytes(statement, 0));
    else if (sqlite3_column_type(statement, 0) == SQLITE_NULL)
        result = QByteArray();
    // The pointer from sqlite3_column_text() dies with the statement, so the bytes are copied into
    // result before this call.
    sqlite3_finalize(statement);
    return result;
}

// The test server VIREL_TEST_POSTGRES names, or a closed connection without one.
virel::PgConnection& testServer()
{
    // A static local is initialized on the first call only, so the rows of both server tests reuse
    // one connection. With the variable unset or empty no connection is tried, and callers find
    // out through isOpen().
    static virel::PgConnection server = [] {
        const QString address = qEnvironmentVariable("VIREL_TEST_POSTGRES");
        return address.isEmpty() ? virel::PgConnection()
                                 : virel::PgConnection::connect(
                                     virel::checkedServerAddress(address, QStringLiteral("test")));
    }();
    return server;
}

} // namespace

// Qt Test runs a slot once for each row its _data partner adds, and QSKIP ends just the current
// row.
class TestAccessLike : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void match_data();
    void match();
    // The same table on a PostgreSQL server (VIREL_TEST_POSTGRES), through the
    // expression the server store matches with.
    void matchOnServer_data() { match_data(); }
    void matchOnServer();
    void throughSqlite();
    void lowerFoldsEveryScript_data();
    void lowerFoldsEveryScript();
    // A chosen user, letter case ignored, finds on a server the texts it finds in a file.
    void foldedOneOfOnServer_data();
    void foldedOneOfOnServer();
};

void TestAccessLike::match_data()
{
    // match() and matchOnServer() fetch these columns by name and exact type, so a change here has
    // to be made in both. The escape is a uint because it holds a whole code point, not a byte.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("pattern");
    QTest::addColumn<uint>("escape");
    QTest::addColumn<bool>("expected");

    // The lambda takes expected before escape so that escape can have a default, but it must
    // stream the values in the order the columns were added.
    const auto row = [](const char* name, const QByteArray& text, const QByteArray& pattern,
                         bool expected, uint escape = kNoEscape) {
        QTest::newRow(name) << text << pattern << escape << expected;
    };

    // Plain text and letter case
    row("empty text, empty pattern", "", "", true);
    row("empty pattern needs empty text", "a", "", false);
    row("empty text against a character", "", "a", false);
    row("latin case ignored", "Hello World", "hELLO wORLD", true);
    row("cyrillic case ignored", "Привет, Мир", "пРИВЕТ, мИР", true);
    row("yo case ignored", "ЁЛКА", "ёлка", true);
    // Folding joins the two cases of one letter and nothing more: ё and е remain different
    // letters.
    row("yo is not ye", "ёлка", "елка", false);
    row("other letters differ", "abc", "abd", false);
    row("latin lookalike is not cyrillic", "a", "а", false);
    // A pattern has to account for the whole text; here the c is left over.
    row("pattern shorter than text", "abc", "ab", false);

    // % and _
    row("percent on empty text", "", "%", true);
    row("percent run on empty text", "", "%%%", true);
    row("percent in the middle takes nothing", "ab", "a%b", true);
    row("percent run in the middle", "a-x-b", "a%%%b", true);
    // The percent can take the a and let b match, but then c remains, so the match fails at the
    // end of the text.
    row("percent must leave the tail", "abc", "%b", false);
    row("underscore on empty text", "", "_", false);
    row("underscore takes one latin letter", "cat", "c_t", true);
    row("underscore takes one cyrillic letter", "кот", "к_т", true);
    // The pattern needs four characters and the text has three. Counted in bytes it would match,
    // since о takes two bytes in UTF-8.
    row("underscore is not a byte", "кот", "к__т", false);
    row("underscore over a four-byte character", "a😀b", "a_b", true);
    row("underscores count characters", "Мир", "___", true);
    row("percent then underscore", "Мир", "%_", true);
    // Three underscores need three characters whatever the percent takes, and the text has two.
    row("percent and underscores need enough text", "ab", "%___", false);

    // Classes
    row("class of single characters", "b", "[abc]", true);
    row("class misses", "d", "[abc]", false);
    row("class takes exactly one character", "ab", "[ab]", false);
    row("digit range", "7", "[0-9]", true);
    row("digit range misses a letter", "x", "[0-9]", false);
    row("two ranges", "Q", "[a-zA-Z]", true);
    row("range ignores case", "Q", "[a-z]", true);
    row("cyrillic range ignores case", "Ж", "[а-я]", true);
    row("cyrillic range misses a digit", "5", "[а-я]", false);
    row("range mixing with singles", "_", "[0-9_a-f]", true);
    // No character is both at or after z and at or before a, so the range holds nothing.
    row("reversed range is empty", "m", "[z-a]", false);
    row("negated range", "x", "[!0-9]", true);
    row("negated range misses", "5", "[!0-9]", false);
    // Case is ignored before the negation applies: A counts as a, which the class excludes.
    row("negated class ignores case", "A", "[!a]", false);
    // Negation does not let a class match the end of the text; one character must still be there.
    row("negated class still takes a character", "", "[!0-9]", false);
    row("negated class over cyrillic", "ж", "[!a-z]", true);
    row("bang not first is plain", "!", "[a!]", true);
    row("dash first is plain", "-", "[-a]", true);
    row("dash last is plain", "-", "[a-]", true);
    // The dash comes first after the bang, so the class means neither a dash nor a, and b passes.
    row("dash after bang is plain", "b", "[!-a]", true);
    row("dash is not in a range", "-", "[a-c]", false);
    // An empty class consumes no character: a matches a, [] takes nothing, b matches b.
    row("empty class matches nothing taken", "ab", "a[]b", true);
    row("negated empty class takes any character", "ж", "[!]", true);

    // Literal brackets and wildcards
    row("open bracket in a class", "[x", "[[]%", true);
    row("percent in a class", "%", "[%]", true);
    row("percent in a class is not a wildcard", "a", "[%]", false);
    row("underscore in a class", "_", "[_]", true);
    row("underscore in a class is not a wildcard", "a", "[_]", false);
    row("percent sign in a text", "100%", "100[%]", true);
    row("closing bracket outside a class", "a]b", "a]b", true);
    // The first closing bracket ends the class, which takes the 1; the second is then plain and
    // takes the ].
    row("closing bracket right after a class", "1]", "[0-9]]", true);
    row("unclosed bracket is plain", "[abc", "[abc", true);
    // Without a closing bracket the pattern is the four plain characters [abc, so a alone does not
    // match.
    row("unclosed bracket does not become a class", "a", "[abc", false);
    row("unclosed bracket after percent", "x[", "%[", true);
    row("star is plain", "1abc", "[0-9]*", false);
    row("star matches itself", "1*", "[0-9]*", true);
    row("question mark is plain", "ab", "a?", false);

    // Escape character
    row("escaped percent", "100%", "100\\%", true, '\\');
    row("escaped percent is not a wildcard", "1000", "100\\%", false, '\\');
    row("escaped underscore", "a_b", "a\\_b", true, '\\');
    row("escaped underscore is not a wildcard", "axb", "a\\_b", false, '\\');
    // With its opening bracket escaped there is no class, and 0-9] is compared character by
    // character.
    row("escaped bracket", "[0-9]", "\\[0-9]", true, '\\');
    row("escaped escape", "a\\b", "a\\\\b", true, '\\');
    row("escaped closing bracket in a class", "]", "[\\]]", true, '\\');
    // The escape makes the dash a member, so the class is a, dash and c. Unescaped it would be a
    // range that holds b.
    row("escaped dash in a class", "b", "[a\\-c]", false, '\\');
    // Nothing follows the final escape character, so it stands for itself.
    row("trailing escape is plain", "a!", "a!", true, '!');
    row("escape is not special without escape", "a\\b", "a\\b", true);
    row("cyrillic escape character", "50%", "50ж%", true, U'ж');

    // Invalid UTF-8 in the text
    row("invalid byte is one character",
        "a\xff"
        "b",
        "a_b", true);
    // 0xFF is я in Windows-1251; the matcher must not read a stray byte through that code page.
    row("invalid byte is not a letter", "\xff", "я", false);
    row("truncated sequence is one character per byte", "\xd0", "_", true);
    row("truncated three-byte sequence", "\xe2\x82", "__", true);
    row("overlong encoding is two characters", "\xc0\xaf", "__", true);
    // These bytes would encode U+D800, which UTF-8 does not allow, so each byte counts as a
    // character of its own.
    row("encoded surrogate is three characters", "\xed\xa0\x80", "___", true);
    row("invalid byte under percent",
        "x\xfe\xff"
        "y",
        "x%y", true);

    // Address patterns of the application's queries
    row("network prefix", "192.168.1.5", "192.168.%", true);
    row("network prefix alone", "192.168.", "192.168.%", true);
    row("other network", "10.0.0.1", "192.168.%", false);
    row("typed percent", "192.168.10.5", "192.168.%.5", true);
    // The percent could take 1, but the .5 after it must end the text, and a 0 follows.
    row("typed percent needs the tail", "192.168.1.50", "192.168.%.5", false);
    row("begins with a digit", "10.1.2.3", "[0-9]%", true);
    row("name does not begin with a digit", "host1", "[0-9]%", false);
    row("ends with a digit", "host1", "%[0-9]", true);
    row("digit dot digit", "10.0.0.1", "%[0-9].[0-9]%", true);
    // The one digit before a dot is the 2 of 12, and the dot is followed by i, so no place has
    // digits on both sides.
    row("digit dot digit in a name", "host-12.isp.ru", "%[0-9].[0-9]%", false);
    row("digit before a dot", "host-12.isp.ru", "%[0-9].%", true);
    row("digit after a dot", "mail.1c.ru", "%.[0-9]%", true);
    row("host name without digits at dots", "mail.example.ru", "%.[0-9]%", false);
    row("name without a dot", "WORKSTATION", "%.%", false);
    row("cyrillic name prefix", "Сервер-1", "сЕр%", true);

    // Long inputs must not take exponential time
    const QByteArray manyA = QByteArray("a").repeated(5000);
    // Five letters can be placed among 5000 in more than 10^16 ways, and the missing b makes a
    // plain backtracking matcher try them all.
    row("many percents, no match", manyA, "%a%a%a%a%a%b", false);
    row("many percents, match at the end", manyA + "b", "%a%a%a%a%a%b", true);
    row("many percents over cyrillic", QByteArray("я").repeated(3000), "%Я%Я%Я%Я%Я%б", false);
    row("long pattern of percents", manyA, QByteArray("%a").repeated(2000) + "%b", false);
    row("long pattern of underscores", manyA, QByteArray("_").repeated(5000), true);
}

void TestAccessLike::match()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, pattern);
    QFETCH(uint, escape);
    QFETCH(bool, expected);

    // The pathological rows above would take hours with a backtracking matcher; the
    // test's time-out catches that, with no clock read here for a slow build to trip.
    const bool matched = accessLikeMatch({ text.constData(), std::size_t(text.size()) },
        { pattern.constData(), std::size_t(pattern.size()) }, char32_t(escape));
    QCOMPARE(matched, expected);
}

// Tests the translation of a pattern into a regular expression, with the server's case-insensitive
// ~* as the judge. Rows with invalid bytes are skipped: fromUtf8() replaces such a byte with
// U+FFFD, so converting back gives other bytes.
void TestAccessLike::matchOnServer()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, pattern);
    QFETCH(uint, escape);
    QFETCH(bool, expected);
    virel::PgConnection& server = testServer();
    if (!server.isOpen())
        QSKIP("no test server (VIREL_TEST_POSTGRES)");
    // A server's text is always valid UTF-8: those rows have no counterpart there.
    if (QString::fromUtf8(text).toUtf8() != text || QString::fromUtf8(pattern).toUtf8() != pattern)
        QSKIP("not UTF-8");
    const std::string expression = virel::accessLikeExpression(
        { pattern.constData(), std::size_t(pattern.size()) }, char32_t(escape));
    // Text and expression both travel as parameters, so their quotes and backslashes need no SQL
    // escaping.
    const virel::PgResult row = server.run(
        "SELECT $1 ~* $2", { QString::fromUtf8(text), QString::fromStdString(expression) });
    // PostgreSQL writes a boolean as t or f; a failure prints the expression that was tried.
    QVERIFY2((row.textAt(0, 0) == u"t") == expected, expression.c_str());
}

void TestAccessLike::throughSqlite()
{
    sqlite3* raw = nullptr;
    QCOMPARE(sqlite3_open(":memory:", &raw), SQLITE_OK);
    const DbPtr db(raw);

    // SQLite's own LIKE folds ASCII letters only and knows no classes.
    QCOMPARE(scalar(db.get(), "SELECT 'Мир' LIKE 'мИ%'"), QVariant(qint64(0)));
    // SQLite evaluates LIKE through its like() function, which this replaces for this connection.
    // The query just before gave 0 and must now give 1, which shows the replacement is in use.
    QCOMPARE(virel::registerAccessLike(db.get()), SQLITE_OK);
    QCOMPARE(scalar(db.get(), "SELECT 'Мир' LIKE 'мИ%'"), QVariant(qint64(1)));
    QCOMPARE(scalar(db.get(), "SELECT 'host7' NOT LIKE '%[0-9]'"), QVariant(qint64(0)));
    QCOMPARE(scalar(db.get(), "SELECT '10%' LIKE '10!%' ESCAPE '!'"), QVariant(qint64(1)));
    QCOMPARE(scalar(db.get(), "SELECT NULL LIKE 'a'"), QVariant());
    QCOMPARE(scalar(db.get(), "SELECT 'a' LIKE NULL"), QVariant());
    // The message can be compared because the error arises when the statement runs; scalar() would
    // return a fixed text for a failed prepare.
    QCOMPARE(scalar(db.get(), "SELECT 'a' LIKE 'a' ESCAPE 'ab'"),
        QVariant(QStringLiteral("ESCAPE expression must be a single character")));

    QCOMPARE(sqlite3_exec(db.get(),
                 "CREATE TABLE names(x TEXT);"
                 "INSERT INTO names VALUES ('O''Brien'), ('100% sure'), ('100 percent');",
                 nullptr, nullptr, nullptr),
        SQLITE_OK);
    const char* count = "SELECT count(*) FROM names WHERE x LIKE ?";
    QCOMPARE(scalar(db.get(), count, { "%'b%" }), QVariant(qint64(1)));
    QCOMPARE(scalar(db.get(), count, { "100%" }), QVariant(qint64(2)));
    // The class takes the percent sign literally, so 100% sure is counted and 100 percent is not,
    // while the pattern 100% above counts both.
    QCOMPARE(scalar(db.get(), count, { "100[%]%" }), QVariant(qint64(1)));
}

void TestAccessLike::lowerFoldsEveryScript_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("folded");
    QTest::newRow("Cyrillic capitals") << QByteArray("СКЛАД") << QByteArray("склад");
    QTest::newRow("Cyrillic mixed with Latin")
        << QByteArray("Mail.СкЛаД-Ёж") << QByteArray("mail.склад-ёж");
    // The signs @, ` and { lie next to the letter ranges in ASCII, so a folding range one
    // character too wide would change them.
    QTest::newRow("ASCII: only A to Z change")
        << QByteArray("192.168.1.1-X@Z`{") << QByteArray("192.168.1.1-x@z`{");
    // The folded text can be shorter than the original: the Kelvin sign takes three bytes, k takes
    // one.
    QTest::newRow("the Kelvin sign as LIKE takes it") << QByteArray("\u212A") << QByteArray("k");
    // The literals are split because A is a hexadecimal digit and would otherwise join the \xff
    // escape.
    QTest::newRow("invalid bytes kept") << QByteArray("\xff"
                                                      "A\xd0")
                                        << QByteArray("\xff"
                                                      "a\xd0");
    QTest::newRow("empty") << QByteArray("") << QByteArray("");
}

// lower() as the store registers it folds as LIKE does, and as caseFolded() does for
// the ordering done in memory.
void TestAccessLike::lowerFoldsEveryScript()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, folded);
    sqlite3* raw = nullptr;
    QCOMPARE(sqlite3_open(":memory:", &raw), SQLITE_OK);
    const DbPtr db(raw);
    QCOMPARE(virel::registerCaseFoldingLower(db.get()), SQLITE_OK);

    QCOMPARE(lowerOf(db.get(), "SELECT lower(?)", text), folded);
    QCOMPARE(QByteArray::fromStdString(
                 virel::caseFolded({ text.constData(), std::size_t(text.size()) })),
        folded);
    // The folded text serves as a pattern here, so rows of this table must not contain %, _ or an
    // opening bracket.
    QVERIFY(accessLikeMatch({ text.constData(), std::size_t(text.size()) },
        { folded.constData(), std::size_t(folded.size()) }));
    // isNull() tells NULL from an empty text, which a comparison of byte arrays would not.
    QVERIFY(lowerOf(db.get(), "SELECT lower(NULL)").isNull());
    QCOMPARE(lowerOf(db.get(), "SELECT lower(12)"), QByteArray("12"));
}

// There is no column for the expected answer: the test derives it from caseFolded(), so a row
// states only the two spellings.
void TestAccessLike::foldedOneOfOnServer_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("user");
    QTest::newRow("Cyrillic") << QStringLiteral("Склад-Ёж") << QStringLiteral("СКЛАД-ёЖ");
    QTest::newRow("Greek final sigma") << QStringLiteral("οδος") << QStringLiteral("ΟΔΟΣ");
    QTest::newRow("Greek small sigma") << QStringLiteral("ΟΔΟΣ") << QStringLiteral("οδοσ");
    QTest::newRow("micro sign and mu") << QStringLiteral("µ-узел") << QStringLiteral("Μ-УЗЕЛ");
    QTest::newRow("long s") << QStringLiteral("ſклад") << QStringLiteral("Sклад");
    QTest::newRow("Kelvin sign") << QStringLiteral("\u212A-узел") << QStringLiteral("k-узел");
    QTest::newRow("Cherokee") << QStringLiteral("\uAB70-узел") << QStringLiteral("\u13A0-УЗЕЛ");
    QTest::newRow("dotted capital I is no i")
        << QStringLiteral("\u0130-узел") << QStringLiteral("i-узел");
    QTest::newRow("other letters stay apart") << QStringLiteral("Склад") << QStringLiteral("Слад");
    QTest::newRow("signs taken literally")
        << QStringLiteral("узел.a+b(1)") << QStringLiteral("УЗЕЛ.A+B(1)");
    // The whole text has to be equal; a user's name that merely begins the text must not select
    // it.
    QTest::newRow("not a part of the text") << QStringLiteral("склад-2") << QStringLiteral("склад");
}

void TestAccessLike::foldedOneOfOnServer()
{
    QFETCH(QString, text);
    QFETCH(QString, user);
    virel::PgConnection& server = testServer();
    if (!server.isOpen())
        QSKIP("no test server (VIREL_TEST_POSTGRES)");
    // The answer for a file is taken as the expected one, so the test fails when the two engines
    // disagree.
    const bool inFile = virel::caseFolded(text) == virel::caseFolded(user);
    // The text comes first because the statement below reads it as $1; the same list goes to
    // foldedOneOf() and then whole to run().
    QStringList values { text };
    std::string condition = virel::SqlDialect::server().foldedOneOf(
        "x", { user, QStringLiteral("другой") }, 1, values);
    // The server's placeholders are written $1, not ?1. Every question mark is replaced, so the
    // condition must hold none with another meaning.
    std::replace(condition.begin(), condition.end(), '?', '$');
    const virel::PgResult row
        = server.run("SELECT " + condition + " FROM (SELECT $1::text AS x) AS t",
            QVariantList(values.begin(), values.end()));
    QVERIFY2((row.textAt(0, 0) == u"t") == inFile,
        qPrintable(QString::fromStdString(condition) + values.join(u' ')));
}

QTEST_GUILESS_MAIN(TestAccessLike)
#include "tst_accesslike.moc"
