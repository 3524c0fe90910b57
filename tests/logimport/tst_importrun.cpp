/*
 * Runs importLog against real log files and a real SQLite database, then checks both what it
 * returns and what the database holds. A Fixture supplies a fresh folder, database and log path; a
 * test writes the log's bytes, runs the import from a given resume line, and compares the counts,
 * stored records and kept resume point. The ordinary cases cover where reading starts and stops,
 * how lines become values, and how names replace addresses. The others make an insert, a lock or
 * the disk fail, and expect the records and the resume point to stay together: both kept or
 * neither. Day summaries and progress calls are checked against the same runs.
 */
#include "core/AppError.h"
#include "logimport/ImportRun.h"
#include "logimport/ResumePoint.h"
#include "store/Database.h"
#include "store/DaySummaries.h"
#include "store/ResultSet.h"
#include "store/Schema.h"
#include "store/Statement.h"

#include "FileSizeLimit.h"
#include "LogLines.h"
#include "StoredRecords.h"
#include "TestFolder.h"

#include <QtTest>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

using namespace virel;
using test::connectionLine;
using test::kFailingSource;
using test::logText;
using test::otherLine;

namespace {

// A connection line from 10.0.0.<n> (see LogLines.h).
constexpr auto line = test::numberedLine;
// What connsrcip holds after line(n) is imported, as long as no name pair replaces the address.
QString source(int n)
{
    return QStringLiteral("10.0.0.%1").arg(n);
}

// A working database, a log beside it.
struct Fixture {
    // Must stay the first member: db and logPath are initialised from it, in declaration order,
    // and it is destroyed after the database.
    test::TestFolder folder;
    Database db = openWorkingDatabase(
        folder.file(QStringLiteral("base.mdb")), folder.file(QStringLiteral("empty.mdb")));
    // Only a path until writeLog is called; missingLogThrows depends on no file being there.
    QString logPath = folder.file(QStringLiteral("fw.log"));

    // Callers pass the log's whole content, also where the log has merely grown since the last
    // import.
    void writeLog(const QByteArray& bytes) const { folder.write(QStringLiteral("fw.log"), bytes); }

    // The resume line comes from the caller, not from the stored resume point. An empty one means
    // the log is taken from its start.
    ImportResult run(const QByteArray& resumeLine, const ImportProgress& progress = {})
    {
        return importLog(db, logPath, resumeLine, progress);
    }

    // Gives an address the name to be stored in its place. Pairs have to be added before run(),
    // since the replacing happens during the import.
    void addPair(const QString& address, const QString& name)
    {
        db.execute("insert into IPandDomain (RealIP, DomainName) values (?, ?)", { address, name });
    }

    // Also accepts an SQL expression, as "typeof(rule)" in legacyTextIsStoredAsText. Values come
    // back as text in the order stored, which the order checks below rely on.
    QStringList column(const char* name) { return test::storedColumn(db, name); }
    QStringList sources() { return column("connsrcip"); }
    // Empty until an import has succeeded on this database, so an empty result after a failed
    // first run shows that nothing was kept.
    std::optional<ResumePoint> resumePoint() { return readResumePoint(db); }
};

} // namespace

// Qt Test runs the private slots as tests, feeding a slot named x the rows of x_data. The tests
// share no state, since they build their own Fixture, so they can run alone or in any order.
class TestImportRun : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void takesLinesAfterTheResumeLine_data()
    {
        QTest::addColumn<QByteArray>("log");
        QTest::addColumn<QByteArray>("resumeLine");
        // Complete lines after the resume line, whether or not they make a record: blank,
        // unrelated and over-long lines count too.
        QTest::addColumn<int>("counted");
        QTest::addColumn<QStringList>("sources");
        // True only where a resume line was given and not found; an empty resume line asks for the
        // whole log and is not missing.
        QTest::addColumn<bool>("missing");
        // The last complete line that is neither blank nor over-long, or the resume line itself
        // when nothing follows it.
        QTest::addColumn<QByteArray>("lastLine");
        // Bytes at the end that the import leaves for the next one.
        QTest::addColumn<int>("unfinished");

        const QByteArray resume = line(9);
        QTest::newRow("resume line found")
            << logText({ line(1), resume, line(2), otherLine(), line(3) }) << resume << 3
            << QStringList { source(2), source(3) } << false << line(3) << 0;
        QTest::newRow("resume line not found: every line taken")
            << logText({ line(1), otherLine(), line(2) }) << QByteArray("a line of a rotated log")
            << 3 << QStringList { source(1), source(2) } << true << line(2) << 0;
        QTest::newRow("empty resume line: every line taken")
            << logText({ line(1), line(2) }) << QByteArray() << 2
            << QStringList { source(1), source(2) } << false << line(2) << 0;
        // With nothing to search, the resume line counts as missing and the last line is empty.
        QTest::newRow("empty file")
            << QByteArray() << resume << 0 << QStringList() << true << QByteArray() << 0;
        QTest::newRow("only the resume line")
            << logText({ resume }) << resume << 0 << QStringList() << false << resume << 0;
        // A resume line is matched even without a line end, and its bytes are not reported as
        // unfinished.
        QTest::newRow("only the resume line, without a line end")
            << resume << resume << 0 << QStringList() << false << resume << 0;
        // With no place kept from an earlier import, the first copy is the one resumed at. The
        // four lines after it all make records, two of them from 10.0.0.9.
        QTest::newRow("a line of the resume line's text after it is a line of its own")
            << logText({ line(1), resume, line(2), resume, line(3), resume }) << resume << 4
            << QStringList { source(2), source(9), source(3), source(9) } << false << resume << 0;
        // The middle line has no valid month name, so it makes no record yet still counts: three
        // lines, one record.
        QTest::newRow("three lines after the resume line, one a connection line")
            << logText({ resume, otherLine(),
                   "192.168.0.1 Foo 26 12:34:56 2006 FW kernel: CONN: conn=open connsrcip=10.0.0.7",
                   line(1) })
            << resume << 3 << QStringList { source(1) } << false << line(1) << 0;

        // A resume line need not be a connection line.
        const QByteArray plain = otherLine(9);
        // The first three lines are near misses: longer, one character shorter, and in lower case.
        // Accepting the first of them would count 5 lines instead of 1.
        QTest::newRow("resume line matches whole, letter case counting")
            << logText({ plain + " and more", plain.chopped(1), plain.toLower(), line(1), plain,
                   line(2) })
            << plain << 1 << QStringList { source(2) } << false << line(2) << 0;
        // CR LF is one line end, so the doubled one gives a single blank line. Counted after the
        // resume line: line(1), line(2), the blank and line(3), which makes 4.
        QTest::newRow("LF, CR LF and lone CR mixed")
            << QByteArray(resume + "\r" + line(1) + "\n" + line(2) + "\r\n\r\n" + line(3) + "\r")
            << resume << 4 << QStringList { source(1), source(2), source(3) } << false << line(3)
            << 0;
        // The writer may still be in the middle of that line. Its bytes are reported as
        // unfinished, and line(1) stays the line to resume at.
        QTest::newRow("last line without its end is left for the next import")
            << logText({ resume, line(1) }) + line(2) << resume << 1 << QStringList { source(1) }
            << false << line(1) << int(line(2).size());
        // With "\r\r\n" as the line end, a blank line follows each written one. After the resume
        // line come a blank, line(1) and a blank: 3 counted, with line(1) still the last line.
        QTest::newRow("blank lines never become the resume line")
            << logText({ resume, line(1) }, "\r\r\n") << resume << 3 << QStringList { source(1) }
            << false << line(1) << 0;

        // Nothing the firewall writes comes near 64 KiB a line.
        const QByteArray huge = connectionLine("10.0.0.66") + " " + QByteArray(70'000, 'x');
        // Counted, as it has its line end, but the last line stays line(1), so the next import has
        // an ordinary line to search for.
        QTest::newRow("line of absurd length: no record, never the resume line")
            << logText({ resume, line(1), huge }) << resume << 2 << QStringList { source(1) }
            << false << line(1) << 0;
        // The length does not change the rule for an unfinished line: it is not counted, and its
        // whole size is reported as left over.
        QTest::newRow("line of absurd length without its end is left unread")
            << logText({ resume, line(1) }) + huge << resume << 1 << QStringList { source(1) }
            << false << line(1) << int(huge.size());
        // The search for the resume line has to get past an over-long line and still find the
        // right line start behind it.
        QTest::newRow("line of absurd length before the resume line")
            << logText({ huge, resume, line(1) }) << resume << 1 << QStringList { source(1) }
            << false << line(1) << 0;
    }

    void takesLinesAfterTheResumeLine()
    {
        // These names must match the columns added in the _data slot, and the types must agree, or
        // QFETCH fails.
        QFETCH(QByteArray, log);
        QFETCH(QByteArray, resumeLine);
        QFETCH(int, counted);
        QFETCH(QStringList, sources);
        QFETCH(bool, missing);
        QFETCH(QByteArray, lastLine);
        QFETCH(int, unfinished);

        Fixture f;
        f.writeLog(log);
        const ImportResult result = f.run(resumeLine);

        QCOMPARE(result.linesCounted, counted);
        QCOMPARE(result.recordsAppended, sources.size());
        QCOMPARE(f.sources(), sources);
        QCOMPARE(result.resumeLineMissing, missing);
        QCOMPARE(result.lastLine, lastLine);
        // The resume point is kept with the records, beside the line it started from, with
        // where its line starts in the log and which file the log was.
        const LogPlace place { lastLine.isEmpty() ? -1 : log.lastIndexOf(lastLine), log.size(),
            identifyLog(f.logPath).logInode };
        // The point is written even when no line was taken: for the empty file it holds an empty
        // last line and the place -1, next to the resume line asked for.
        QCOMPARE(f.resumePoint(), (ResumePoint { lastLine, resumeLine, place }));
        QCOMPARE(result.unfinishedBytes, unfinished);
        // Counts from the start of the file, so the bytes before the resume line are included.
        QCOMPARE(result.bytesRead, log.size() - unfinished);
    }

    // The next import resumes at the very line the latest one read last, where the log
    // holds its text more than once; a log that is no longer that file is searched by
    // content.
    void resumesAtTheLineReadLast_data()
    {
        QTest::addColumn<QByteArray>("firstLog");
        QTest::addColumn<QByteArray>("after");
        // True removes the first log before the second is written, so that the path leads to a
        // different file.
        QTest::addColumn<bool>("replaced");
        QTest::addColumn<QStringList>("added");

        // The first import reads X, Y, X and stops at the second X.
        const QByteArray x = line(1);
        const QByteArray firstLog = logText({ x, line(2), x });
        QTest::newRow("grown: the copy read last, then every new line")
            << firstLog << firstLog + logText({ line(3), x }) << false
            << QStringList { source(3), source(1) };
        // The first log ends in a lone CR and the grown one goes on with LF, so the end already
        // read turns into CR LF. That must neither lose line(3) nor add a record.
        const QByteArray mixedEnds = x + "\r" + line(2) + "\n" + x + "\r";
        QTest::newRow("grown, lone CR and LF line ends")
            << mixedEnds << mixedEnds + "\n" + line(3) + "\r" + x + "\n"
            << false << QStringList { source(3), source(1) };
        // The kept place belongs to the old file, so X is found by its text and only the line
        // after it is new.
        QTest::newRow("replaced by a file holding the line elsewhere")
            << firstLog << logText({ line(4), x, line(5) }) << true << QStringList { source(5) };
        // The kept place is where the third line began, which is now line(8). The text there
        // differs from X, so the log is searched and X is found as the fourth line.
        QTest::newRow("edited in place: the kept place holds another line")
            << firstLog << logText({ line(6), line(7), line(8), x, line(3) }) << false
            << QStringList { source(3) };
    }

    void resumesAtTheLineReadLast()
    {
        QFETCH(QByteArray, firstLog);
        QFETCH(QByteArray, after);
        QFETCH(bool, replaced);
        QFETCH(QStringList, added);

        Fixture f;
        f.writeLog(firstLog);
        // Takes the whole log and leaves a kept place at the second X, which the next run depends
        // on.
        const ImportResult first = f.run({});
        QCOMPARE(first.recordsAppended, 3);
        if (replaced)
            QVERIFY(QFile::remove(f.logPath));
        f.writeLog(after);

        // Passes the same line the stored resume point holds, so the place kept with it applies.
        const ImportResult next = f.run(first.lastLine);
        // Skips the three records of the first import.
        QCOMPARE(f.sources().mid(3), added);
        QCOMPARE(next.recordsAppended, added.size());
    }

    void storedRecordHoldsTheLineValues()
    {
        Fixture f;
        // The byte count, 5000000000, does not fit in 32 bits, so a narrower integer anywhere on
        // the way would show.
        f.writeLog(
            logText({ line(9), connectionLine("192.168.0.15", "64.233.161.99", 5000000000) }));
        f.run(line(9));

        const ResultSet rows = ResultSet::query(f.db, "select * from Statistic");
        QCOMPARE(rows.rowCount(), 1);
        const QVariantList expected { QStringLiteral("2006-06-26 12:34:56"), QStringLiteral("open"),
            QStringLiteral("TCP"), QStringLiteral("lan"), QStringLiteral("192.168.0.15"),
            qint64(3345), QStringLiteral("wan"), QStringLiteral("64.233.161.99"), qint64(80),
            qint64(5000000000), qint64(0), QStringLiteral("LAN_to_WAN") };
        // Column 0 is left out, so the expected values sit one index lower than their columns.
        for (int column = 1; column < 13; ++column) {
            const QVariant value = rows.value(0, column);
            // Compares text only, which cannot tell the number 80 from the string "80"; the typeof
            // query below settles the types.
            QCOMPARE(value.toString(), expected[column - 1].toString());
        }
        const ResultSet types = ResultSet::query(
            f.db, "select typeof(date), typeof(connsrcport), typeof(origsent) from Statistic");
        QCOMPARE(types.value(0, 0).toString(), QStringLiteral("text"));
        QCOMPARE(types.value(0, 1).toString(), QStringLiteral("integer"));
        QCOMPARE(types.value(0, 2).toString(), QStringLiteral("integer"));
    }

    // The lines rsyslog writes carry no year or a stamp of their own; a line that makes no
    // record is counted as not about a connection or as unreadable.
    void readsSyslogFormsAndCountsTheRest()
    {
        Fixture f;
        // Ends in the middle of an address; the digit added to it below makes the source, so the
        // records can be told apart.
        const QByteArray message = " Virel: NOTICE CONN: conn=open connsrcip=10.0.0.";
        const QByteArray huge = connectionLine("10.0.0.66") + " " + QByteArray(70'000, 'x');
        f.writeLog(logText(
            { line(1), "Dec 31 23:59:59 fw1" + message + "2", "Jan  1 00:00:01 fw1" + message + "3",
                "2027-01-01T00:00:02.5+03:00 fw1" + message + "4", otherLine(), "",
                "Dec 31 23:59:59 fw1 Virel: NOTICE SYSTEM: restart",
                "fw1 Virel: NOTICE CONN: conn=open connsrcip=10.0.0.5",
                "Dec 31 23:59:59 fw1 Virel: NOTICE CONN: conn=open origsent=lots",
                "Dec 31 23:59:59 fw1 Virel: NOTICE CONN: conn=open termsent=9223372036854775807",
                huge }));
        // Written to in January (local time, as the lines are): the December lines are of
        // the year before.
        QFile log(f.logPath);
        QVERIFY(log.open(QIODevice::ReadWrite));
        // Set after writeLog, since writing would move the time again. With 5 January 2027 as the
        // log's time, "Dec 31" has to mean 2026, while "Jan  1" is 2027.
        QVERIFY(log.setFileTime(
            QDateTime(QDate(2027, 1, 5), QTime(12, 0)), QFileDevice::FileModificationTime));
        log.close();

        const ImportResult result = f.run({});

        QCOMPARE(result.recordsAppended, 4);
        // The 11 lines divide into 4 records, 2 not about a connection, 4 unreadable and 1 blank.
        QCOMPARE(result.linesCounted, 11);
        // The blank line is neither; a byte count no firewall logs is unreadable, as
        // one that is no number.
        QCOMPARE(result.notConnectionLines, 2);
        // The line with no date, the byte count "lots", the byte count 9223372036854775807 and the
        // over-long line.
        QCOMPARE(result.unreadableLines, 4);
        QCOMPARE(f.sources(), (QStringList { source(1), source(2), source(3), source(4) }));
        // The last line's own stamp keeps its year and clock time as written: the fraction is
        // dropped and the +03:00 offset does not shift the hour.
        QCOMPARE(f.column("date"),
            (QStringList { QStringLiteral("2006-06-26 12:34:56"),
                QStringLiteral("2026-12-31 23:59:59"), QStringLiteral("2027-01-01 00:00:01"),
                QStringLiteral("2027-01-01 00:00:02") }));
    }

    // Older firewalls log their own texts in the Windows Cyrillic code page.
    void legacyTextIsStoredAsText()
    {
        const QByteArray ruleCp1251 = QByteArrayLiteral("\xcf\xf0\xe0\xe2\xe8\xeb\xee"); // Правило
        // The resume line has code page bytes as well, so finding it shows that lines are matched
        // as the log holds them.
        const QByteArray resume = otherLine(9) + " \xc3\xf0\xe0\xed\xe8\xf6\xe0"; // Граница
        Fixture f;
        f.writeLog(logText({ resume, connectionLine("10.0.0.1", "10.0.0.2", 0, ruleCp1251),
            connectionLine("10.0.0.1", "10.0.0.2", 0, QStringLiteral("Правило").toUtf8()) }));
        const ImportResult result = f.run(resume);

        QVERIFY(!result.resumeLineMissing);
        // One line carries the rule in the code page and the other in UTF-8; both must end up as
        // the same text, so the encoding is decided per line or value, not once for the log.
        QCOMPARE(f.column("rule"),
            (QStringList { QStringLiteral("Правило"), QStringLiteral("Правило") }));
        // A blob could look the same when read back but would compare and sort differently from
        // text in SQLite.
        QCOMPARE(f.column("typeof(rule)"),
            (QStringList { QStringLiteral("text"), QStringLiteral("text") }));
        // Characters, not the code page's bytes taken one by one.
        QCOMPARE(
            f.column("length(rule)"), (QStringList { QStringLiteral("7"), QStringLiteral("7") }));
    }

    // Pairs are matched against the source and the destination alike, and the rows set out which
    // pair wins.
    void namesReplaceAddresses_data()
    {
        // Pairs as "address|name", inserted in this order.
        QTest::addColumn<QStringList>("pairs");
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QByteArray>("destination");
        QTest::addColumn<QString>("storedSource");
        QTest::addColumn<QString>("storedDestination");

        const QByteArray src = "192.168.0.15";
        const QByteArray dst = "64.233.161.99";
        QTest::newRow("no pairs: stored as logged")
            << QStringList() << src << dst << QString(src) << QString(dst);
        QTest::newRow("source named") << QStringList { "192.168.0.15|buh", "10.1.1.1|other" } << src
                                      << dst << "buh" << QString(dst);
        QTest::newRow("destination named")
            << QStringList { "64.233.161.99|google" } << src << dst << QString(src) << "google";
        QTest::newRow("source and destination named")
            << QStringList { "64.233.161.99|google", "192.168.0.15|buh" } << src << dst << "buh"
            << "google";
        // Inserted with zeta first, so the result cannot come from insertion order.
        QTest::newRow("two pairs for one address: the name sorting first wins")
            << QStringList { "192.168.0.15|zeta", "192.168.0.15|alpha" } << src << dst << "alpha"
            << QString(dst);
        // By character code "Beta" would come before "alpha", as capitals sort first; alpha wins
        // only when case is ignored.
        QTest::newRow("name order ignores letter case")
            << QStringList { "192.168.0.15|Beta", "192.168.0.15|alpha" } << src << dst << "alpha"
            << QString(dst);
        QTest::newRow("same source and destination get the same name")
            << QStringList { "10.0.0.5|printer" } << QByteArray("10.0.0.5")
            << QByteArray("10.0.0.5") << "printer"
            << "printer";
        QTest::newRow("a name that is a later pair's address is replaced again")
            << QStringList { "192.168.0.15|b-name", "b-name|c-name" } << src << dst << "c-name"
            << QString(dst);
        // The leading space in one pair and the capitals in the other keep both from matching, so
        // the addresses are stored as logged.
        QTest::newRow("exact comparison: no trimming, letter case counting")
            << QStringList { " 192.168.0.15|x", "FE80::ABCD|y" } << src << QByteArray("fe80::abcd")
            << QString(src) << "fe80::abcd";
        QTest::newRow("Cyrillic name") << QStringList { "192.168.0.15|бухгалтерия" } << src << dst
                                       << "бухгалтерия" << QString(dst);
    }

    void namesReplaceAddresses()
    {
        QFETCH(QStringList, pairs);
        QFETCH(QByteArray, source);
        QFETCH(QByteArray, destination);
        QFETCH(QString, storedSource);
        QFETCH(QString, storedDestination);

        Fixture f;
        // Splits at the first bar only; anything after it belongs to the name.
        for (const QString& pair : pairs)
            f.addPair(pair.section(u'|', 0, 0), pair.section(u'|', 1));
        f.writeLog(logText({ line(9), connectionLine(source, destination) }));
        f.run(line(9));

        QCOMPARE(f.sources(), QStringList { storedSource });
        QCOMPARE(f.column("conndestip"), QStringList { storedDestination });
    }

    // A failure part-way leaves the records and the resume point as they were, so the
    // repeated run takes in every line exactly once.
    void failurePartWayAppendsNothing()
    {
        Fixture f;
        f.writeLog(logText({ line(9), line(1) }));
        // A first successful import, so there is an earlier record and resume point for the
        // failing run to leave alone.
        f.run(line(9));
        QCOMPARE(f.sources(), QStringList { source(1) });
        const std::optional<ResumePoint> before = f.resumePoint();

        f.writeLog(logText({ line(9), line(1), line(2), connectionLine(kFailingSource), line(3) }));
        // Set up only now; the import above had to go through first.
        test::failInsertsFromMarkedSource(f.db);
        QVERIFY_THROWS_EXCEPTION(AppError, f.run(line(1)));
        QCOMPARE(f.sources(), QStringList { source(1) });
        QCOMPARE(f.resumePoint(), before);

        test::stopFailingInserts(f.db);
        const ImportResult again = f.run(line(1));
        QCOMPARE(again.recordsAppended, 3);
        QCOMPARE(f.sources(),
            (QStringList { source(1), source(2), QString(kFailingSource), source(3) }));
        QCOMPARE(f.resumePoint()->resumeLine, line(3));
        // The line this import started from, kept beside the one it ended on.
        QCOMPARE(f.resumePoint()->previousLine, line(1));
    }

    // An import that meets another writer (the sqlite3 tool, say) waits out the busy
    // time-out and then fails whole: no record and no resume point is kept.
    void commitBlockedByAWriterKeepsNothing()
    {
        Fixture f;
        f.writeLog(logText({ line(9), line(1), line(2) }));
        // Without a wait the import fails at once, which keeps the test quick.
        f.db.runScript("PRAGMA busy_timeout = 0");
        Database writer = Database::open(f.db.path());
        // Takes SQLite's write lock straight away without writing anything; a plain BEGIN would
        // lock nothing yet.
        writer.runScript("BEGIN IMMEDIATE");
        QVERIFY_THROWS_EXCEPTION(AppError, f.run(line(9)));
        // Frees the lock, so the same import on the same connection can now succeed.
        writer.runScript("COMMIT");

        QVERIFY(f.sources().isEmpty());
        QVERIFY(!f.resumePoint());
        f.run(line(9));
        QCOMPARE(f.sources(), (QStringList { source(1), source(2) }));
    }

    // A disk that fills while the records are written: nothing is kept, and the file is
    // rolled back before the import returns, so a copy of it taken now is sound.
    // An import whose cache overflows writes its pages out while a reader still reads:
    // the log takes them beside the reader's snapshot, so the import neither waits nor
    // fails, and the reader sees none of it until its read ends.
    void cacheSpillGoesOnBesideAReader()
    {
        Fixture f;
        QByteArrayList lines { line(9) };
        for (int i = 0; i < 5'000; ++i)
            lines << connectionLine("10.0.0.1", "10.0.0.2", i);
        f.writeLog(logText(lines));
        // Eight pages cannot hold the changes of 5,000 inserts, so SQLite has to write pages out
        // before the commit.
        f.db.runScript("PRAGMA cache_size = 8");

        // The reader lets go once the import is over, or after half a minute at most.
        std::mutex mutex;
        std::condition_variable changed;
        bool reading = false;
        bool importOver = false;
        std::int64_t seenByReader = -1;
        // Needs a connection of its own: a snapshot belongs to a connection, and the one in the
        // fixture is busy importing.
        std::thread reader([&] {
            Database connection = Database::open(f.db.path());
            connection.runScript("BEGIN");
            // BEGIN alone takes no snapshot; the first read does. Resetting the statement ends
            // that query but leaves the transaction, and with it the snapshot, open.
            Statement count = connection.prepare("select count(*) from Statistic");
            count.step();
            count.reset();
            std::unique_lock lock(mutex);
            reading = true;
            changed.notify_all();
            // The predicate covers a wake-up without cause and an import that ended before the
            // wait began. The time limit keeps an import that waits for the reader from hanging
            // the test.
            changed.wait_for(lock, std::chrono::seconds(30), [&] { return importOver; });
            // Counts again in the same transaction, so the answer must still be 0. The -1 stands
            // for no answer and cannot pass for an empty table.
            seenByReader = count.step() ? count.int64At(0) : -1;
        });
        {
            std::unique_lock lock(mutex);
            // The import may start only once the reader holds its snapshot, or the two might not
            // overlap at all.
            changed.wait(lock, [&] { return reading; });
        }
        const std::int64_t appended = f.run(line(9)).recordsAppended;
        {
            std::lock_guard lock(mutex);
            importOver = true;
        }
        changed.notify_all();
        // Has to come before seenByReader is read, since the reader thread writes it after its
        // wait.
        reader.join();

        QCOMPARE(appended, 5'000);
        QCOMPARE(seenByReader, 0);
        QCOMPARE(f.sources().size(), 5'000);
    }

    void fullDiskKeepsNothingAndLeavesNoHotJournal()
    {
#ifndef Q_OS_UNIX
        QSKIP("file size limits are a Unix facility");
#else
        Fixture f;
        QByteArrayList lines { line(9) };
        for (int i = 0; i < 20'000; ++i)
            lines << connectionLine("10.0.0.1", "10.0.0.2", i);
        f.writeLog(logText(lines));
        const QString databaseFile = f.db.path();
        {
            // Leaves 256 KiB of growth, far less than 20,000 records need, so the write fails
            // part-way. The inner block ends the limit before the copy and the repeated import.
            const test::FileSizeLimit nearlyFull(QFileInfo(databaseFile).size() + 256 * 1024);
            const QString said = test::writeFailureOf([&] { f.run(line(9)); });
            // Makes sure the import failed because of the limit and not for some other reason,
            // which would prove nothing here.
            QVERIFY2(said.contains(test::fileSizeLimitNamed()), qPrintable(said));
        }
        // A journal left behind would mean the database file needs rolling back, and a copy of
        // that file alone would lack what the rollback needs.
        QVERIFY(!QFileInfo::exists(databaseFile + QStringLiteral("-journal")));
        const QString copy = f.folder.file(QStringLiteral("copy.mdb"));
        // Copied while the fixture's connection is still open, so closing it cannot have tidied
        // the file first.
        QVERIFY(QFile::copy(databaseFile, copy));
        QCOMPARE(test::integrityOf(copy), QStringLiteral("ok"));
        QVERIFY(f.sources().isEmpty());
        QVERIFY(!f.resumePoint());

        // The connection stays usable after the failure, and the whole log goes in once there is
        // room.
        QCOMPARE(f.run(line(9)).recordsAppended, 20'000);
#endif
    }

    // Long enough that the log is still being read while records are stored: every
    // record arrives once, in log order, and progress comes in order to the end.
    void longLogKeepsOrderAndProgress()
    {
        Fixture f;
        QByteArrayList lines { line(9) };
        for (int i = 0; i < 12'345; ++i)
            lines << (i % 3 ? connectionLine("10.0.0.1", "10.0.0.2", i) : otherLine(i));
        f.writeLog(logText(lines));
        QList<qint64> seen;
        const ImportResult result = f.run(line(9), [&seen](qint64 at) { seen << at; });

        QCOMPARE(result.linesCounted, 12'345);
        QCOMPARE(result.recordsAppended, 8'230);
        // One call for each full hundred lines, the last at 12,300; the remaining 45 lines bring
        // no call.
        QCOMPARE(seen.size(), 123);
        for (int i = 0; i < seen.size(); ++i)
            QCOMPARE(seen[i], qint64(100 * (i + 1)));
        QStringList expected;
        for (int i = 0; i < 12'345; ++i)
            if (i % 3)
                expected << QString::number(i);
        // Comparing the whole list catches a lost, doubled or misplaced record, which the count
        // alone would not.
        QCOMPARE(f.column("origsent"), expected);
    }

    // A failure in the first records, while most of the log is still unread, ends the
    // run at once with nothing appended.
    void earlyFailureInALongLogAppendsNothing()
    {
        Fixture f;
        // The failing line comes second after the resume line, with 50,000 more behind it, so the
        // failure comes while reading still has far to go.
        QByteArrayList lines { line(9), line(1), connectionLine(kFailingSource) };
        for (int i = 0; i < 50'000; ++i)
            lines << connectionLine("10.0.0.1", "10.0.0.2", i);
        f.writeLog(logText(lines));
        test::failInsertsFromMarkedSource(f.db);
        QVERIFY_THROWS_EXCEPTION(AppError, f.run(line(9)));
        QVERIFY(f.sources().isEmpty());
        QVERIFY(!f.resumePoint());
    }

    // The import adds its records to the day summaries batch by batch, in its own
    // transaction; afterwards, and after a failed import, the triggers are back and keep
    // them for every other writer.
    void summariesAreThoseOfTheRecords()
    {
        Fixture f;
        // One of the eleven sources gets a name, so the summaries have to be kept under the stored
        // name and not the logged address.
        f.addPair(QStringLiteral("10.0.0.7"), QStringLiteral("pc-7"));
        QByteArrayList lines { line(9) };
        for (int i = 0; i < 5'000; ++i)
            lines << connectionLine("10.0.0." + QByteArray::number(i % 11), "10.0.0.2", i);
        f.writeLog(logText(lines));
        f.run(line(9));
        // Adds up the records over all summary rows, which must equal the number of rows in
        // Statistic.
        const auto summarised = [&f] {
            return ResultSet::query(f.db, "select sum(records) from SourceDay")
                .value(0, 0)
                .toLongLong();
        };
        QCOMPARE(summarised(), 5'000);
        QCOMPARE(daysThatDisagree(f.db), QStringList());
        QVERIFY(hasDaySummaries(f.db));

        // The failing line goes last, and the run starts again from line(9): all 5,000 lines are
        // added a second time before the failure, and the total must come back to 5,000, not
        // 10,000.
        lines << connectionLine(kFailingSource);
        f.writeLog(logText(lines));
        test::failInsertsFromMarkedSource(f.db);
        QVERIFY_THROWS_EXCEPTION(AppError, f.run(line(9)));
        QCOMPARE(summarised(), 5'000);
        // Deletes behind the import's back, so only the triggers can bring the summaries into
        // line. It removes 454 records, those with i % 11 equal to 7.
        f.db.execute("delete from Statistic where connsrcip = 'pc-7'");
        QCOMPARE(daysThatDisagree(f.db), QStringList());
        // Guards against a delete that matched nothing, after which the comparison above would
        // hold without any trigger at work.
        QVERIFY(summarised() < 5'000);
    }

    // Another program dropped a trigger and then wrote a record the summaries never saw:
    // the next import finds the summaries altered and makes them anew with its records.
    void importMakesAlteredSummariesAnew()
    {
        Fixture f;
        f.writeLog(logText({ line(9), line(1), line(2) }));
        // The order matters: with the trigger gone first, the inserted record never reaches the
        // summaries. It falls on the same day as the log's lines, so merely adding the new records
        // would leave that day's totals wrong.
        f.db.runScript("DROP TRIGGER Statistic_summary_insert;"
                       "INSERT INTO Statistic (date, connsrcip, conndestip, origsent, termsent) "
                       "VALUES ('2006-06-26 10:00:00', 'pc-1', 'x', 1, 1)");
        // A dropped trigger is enough for the summaries to count as altered.
        QVERIFY(!hasDaySummaries(f.db));
        f.run(line(9));
        QVERIFY(hasDaySummaries(f.db));
        QCOMPARE(daysThatDisagree(f.db), QStringList());
    }

    // A log that cannot be found is an error, not an empty log: the empty file in the first test
    // does leave a resume point.
    void missingLogThrows()
    {
        Fixture f;
        QVERIFY_THROWS_EXCEPTION(AppError, f.run(line(9)));
        QVERIFY(!f.resumePoint());
    }

    void progressEveryHundredLines_data()
    {
        QTest::addColumn<QByteArray>("log");
        QTest::addColumn<QByteArray>("resumeLine");
        QTest::addColumn<QList<int>>("calls");
        QTest::addColumn<int>("counted");

        // Connection lines and other lines alternate: both count.
        const auto lines = [](int count, const QByteArray& resumeEvery = {}) {
            QByteArrayList all { line(9) };
            for (int i = 0; i < count; ++i) {
                all << (i % 2 ? connectionLine("10.0.0.1", "10.0.0.2", i) : otherLine(i));
                if (!resumeEvery.isEmpty() && i % 5 == 0)
                    all << resumeEvery;
            }
            return logText(all);
        };
        // There is no closing call for the last 50 lines; the total is known only from the result.
        QTest::newRow("250 lines") << lines(250) << line(9) << QList<int> { 100, 200 } << 250;
        QTest::newRow("99 lines") << lines(99) << line(9) << QList<int> {} << 99;
        // The hundredth line brings its call even when it is the last.
        QTest::newRow("100 lines") << lines(100) << line(9) << QList<int> { 100 } << 100;
        // The 250 lines bring 50 extra copies, one for each i divisible by 5, so 300 are counted
        // and the third call comes.
        QTest::newRow("repeated resume lines count as lines of their own")
            << lines(250, line(9)) << line(9) << QList<int> { 100, 200, 300 } << 300;
        // The first line, normally the resume line, is now taken like the others, hence 251.
        QTest::newRow("resume line not found: 251 lines from the start")
            << lines(250) << QByteArray("gone") << QList<int> { 100, 200 } << 251;
    }

    void progressEveryHundredLines()
    {
        QFETCH(QByteArray, log);
        QFETCH(QByteArray, resumeLine);
        QFETCH(QList<int>, calls);
        QFETCH(int, counted);

        Fixture f;
        f.writeLog(log);
        QList<int> seen;
        const ImportResult result
            = f.run(resumeLine, [&seen](qint64 lines) { seen << int(lines); });
        // Compares the whole list, so a doubled, late or extra call fails as well as a lost one.
        QCOMPARE(seen, calls);
        QCOMPARE(result.linesCounted, counted);
    }
};

// Starts the tests without a GUI application, so no display is needed. The .moc file has to be
// included below because the Q_OBJECT class is declared in this source and not in a header.
QTEST_GUILESS_MAIN(TestImportRun)
#include "tst_importrun.moc"
