/*
 * Tests how LogLineReader cuts a file into lines at LF, CR LF and lone CR, how it joins lines
 * across blocks, passes over lines beyond its limit and restarts at a byte offset. Most tests hand
 * their bytes to readBack, which writes them to a file, drains a reader over it and returns the
 * lines with the count of bytes consumed. The expected lines come from hand-written rows or, for
 * random input, from splitInMemory. The restart test drives a reader directly, since it needs
 * lineStart and startLineAt between calls to next.
 */
#include "core/AppError.h"
#include "logimport/LogLineReader.h"

#include "TestFolder.h"

#include <QtTest>

#include <random>

using namespace virel;

namespace {

// The reader's block size: a line end that falls on a block's last byte is the hard case.
constexpr qsizetype kBlock = 1 << 20;
// A limit that keeps lines of several blocks, to see how the blocks join.
constexpr std::size_t kSeveralBlocks = 8 << 20;

// The same split done on the whole text in memory.
QByteArrayList splitInMemory(const QByteArray& bytes)
{
    QByteArrayList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c != '\r' && c != '\n')
            continue;
        lines << bytes.mid(start, i - start);
        // CR LF is one line end, so the LF is skipped along with its CR. In "a\r\nb" the CR at 1
        // ends "a", i moves to 2 and start becomes 3; without the skip the LF would add an empty
        // line.
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    // Only bytes after the last line end make a final line. "a\n" leaves start at 2, the size, so
    // no empty line follows it, and empty input gives an empty list.
    if (start < bytes.size())
        lines << bytes.mid(start);
    return lines;
}

// What one full pass over a file gave: the lines without their line ends, and the reader's byte
// count once it had reached the end.
struct ReadBack {
    QByteArrayList lines;
    qint64 consumed = 0;
};

// Writes `bytes` as a file and reads it back line by line.
ReadBack readBack(const QByteArray& bytes, std::size_t maxLine = LogLineReader::kMaxLineBytes)
{
    // Declared before the reader, so it is destroyed after it and the file's folder outlives the
    // reading.
    test::TestFolder folder;
    folder.write(QStringLiteral("fw.log"), bytes);
    LogLineReader reader(folder.file(QStringLiteral("fw.log")), maxLine);
    ReadBack result;
    std::string_view line;
    while (reader.next(line)) {
        // A line over the limit is recorded as a marker with its length, so that a row can expect
        // it by plain comparison. Other lines are copied out of the view, because the result
        // outlives the reader.
        if (reader.lineTooLong())
            result.lines << "<too long " + QByteArray::number(qulonglong(reader.lineBytes())) + ">";
        else
            result.lines << QByteArray(line.data(), qsizetype(line.size()));
    }
    // The end stays the end.
    if (reader.next(line))
        result.lines << QByteArrayLiteral("<line after the end>");
    // Taken after the extra call at the end, so callers that compare it with the file size also
    // see that this call did not move the count.
    result.consumed = reader.bytesConsumed();
    return result;
}

} // namespace

// Qt Test runs the private slots; a slot whose name ends in _data fills the table of rows for the
// slot of the same name without that ending.
class TestLogLineReader : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void splitsLines_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArrayList>("lines");

        QTest::newRow("empty file") << QByteArray() << QByteArrayList();
        QTest::newRow("LF") << QByteArray("a\nb\n") << QByteArrayList { "a", "b" };
        QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << QByteArrayList { "a", "b" };
        QTest::newRow("lone CR") << QByteArray("a\rb\r") << QByteArrayList { "a", "b" };
        QTest::newRow("mixed") << QByteArray("a\rb\nc\r\nd")
                               << QByteArrayList { "a", "b", "c", "d" };
        QTest::newRow("no final line end")
            << QByteArray("a\r\nlast") << QByteArrayList { "a", "last" };
        // A line end with nothing before it still ends a line, an empty one, whereas the empty
        // file above has no line at all.
        QTest::newRow("only a line end") << QByteArray("\r\n") << QByteArrayList { "" };
        QTest::newRow("empty lines")
            << QByteArray("a\n\nb\r\n\r\nc") << QByteArrayList { "a", "", "b", "", "c" };
        // The first CR ends "a"; the second pairs with the LF and ends an empty line.
        QTest::newRow("CR CR LF is two line ends")
            << QByteArray("a\r\r\nb") << QByteArrayList { "a", "", "b" };
        // Only CR followed by LF is a pair. In the reverse order the LF ends "a" and the CR ends
        // an empty line.
        QTest::newRow("LF CR is two line ends")
            << QByteArray("a\n\rb") << QByteArrayList { "a", "", "b" };
        // The length 8 is given because a QByteArray made from a plain C string stops at the first
        // NUL. The same holds for the expected lines of 3 bytes and 1 byte.
        QTest::newRow("NUL bytes pass") << QByteArray(
            "a\0b\r\n\0\r\n", 8) << QByteArrayList { QByteArray("a\0b", 3), QByteArray("\0", 1) };
        QTest::newRow("invalid UTF-8 passes")
            << QByteArray("\xff\xfe\x80\xc3\r\n\xcf\xf0\xe8")
            << QByteArrayList { "\xff\xfe\x80\xc3", "\xcf\xf0\xe8" };
    }

    void splitsLines()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArrayList, lines);
        const ReadBack read = readBack(bytes);
        QCOMPARE(read.lines, lines);
        // Line ends count as consumed too, so after a full read the total must equal the file
        // size, with or without a final line end.
        QCOMPARE(read.consumed, bytes.size());
    }

    void lineEndAtTheBlockBoundary_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArrayList>("lines");

        // A first line that fills the first block but for its last byte.
        const QByteArray first(kBlock - 1, 'x');
        // The first line has 1048575 bytes, so the CR is the last byte of the first block and its
        // LF the first byte of the second. The two must still count as one line end.
        QTest::newRow("CR LF split across the boundary") << first + "\r\nsecond\r\n"
                                                         << QByteArrayList { first, "second" };
        // Whether the CR stands alone shows only in the next block, and the "s" found there must
        // not be lost.
        QTest::newRow("lone CR as the block's last byte")
            << first + "\rsecond" << QByteArrayList { first, "second" };
        // Here no block follows, so the CR has to end the line by itself, without an extra empty
        // line.
        QTest::newRow("CR as the block's and the file's last byte")
            << first + "\r" << QByteArrayList { first };
        // Only the first LF belongs to the split CR; the CR LF after it ends an empty line of its
        // own.
        QTest::newRow("CR LF split, then an empty line")
            << first + "\r\n\r\nz" << QByteArrayList { first, "", "z" };
        QTest::newRow("LF as the block's last byte, CR LF after")
            << first + "\n\r\nz" << QByteArrayList { first, "", "z" };
    }

    void lineEndAtTheBlockBoundary()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArrayList, lines);
        // Guards the rows themselves: the line end must sit on the last byte of a block of kBlock
        // bytes. The check knows only this constant, which has to follow the reader's block size.
        QVERIFY(bytes[kBlock - 1] == '\r' || bytes[kBlock - 1] == '\n');
        // The first line is far beyond the default limit and would come back as a "too long"
        // marker, hence the larger one.
        const ReadBack read = readBack(bytes, kSeveralBlocks);
        QCOMPARE(read.lines.size(), lines.size());
        QCOMPARE(read.lines, lines);
        QCOMPARE(read.consumed, bytes.size());
    }

    // Several blocks of random bytes, line ends and NULs: the block boundaries fall
    // anywhere, also between a CR and its LF.
    void readsLikeASplitInMemory()
    {
        // The fixed seed repeats the same bytes on each run with a given standard library, so a
        // failure can be reproduced.
        std::mt19937 random(2006);
        std::uniform_int_distribution<int> kind(0, 99);
        // NUL is left out here and has its own branch below. CR and LF are in the range, so they
        // also turn up among the ordinary bytes.
        std::uniform_int_distribution<int> byte(1, 255);
        QByteArray bytes;
        bytes.reserve(5 * kBlock);
        // Line ends come in at least 8 of 100 draws, which keeps lines well under the default
        // limit. That matters because splitInMemory knows no limit and would differ on a longer
        // line. The last run of 'l' may carry the text a little past five blocks.
        while (bytes.size() < 5 * kBlock) {
            const int k = kind(random);
            if (k < 3)
                bytes += '\r';
            else if (k < 6)
                bytes += '\n';
            else if (k < 8)
                bytes += "\r\n";
            else if (k < 9)
                bytes += '\0';
            else if (k < 10)
                bytes += QByteArray(std::uniform_int_distribution<int>(0, 5000)(random), 'l');
            else
                bytes += char(byte(random));
        }
        const QByteArrayList expected = splitInMemory(bytes);
        const ReadBack read = readBack(bytes);
        QCOMPARE(read.lines.size(), expected.size());
        // The counts are compared first, as a more telling failure than this plain check of
        // megabytes of content.
        QVERIFY(read.lines == expected);
        QCOMPARE(read.consumed, bytes.size());
    }

    void lineOfSeveralMegabytes_data()
    {
        QTest::addColumn<QByteArray>("end");
        QTest::newRow("followed by a line") << QByteArray("\r\nnext");
        QTest::newRow("last in the file") << QByteArray();
    }

    void lineOfSeveralMegabytes()
    {
        QFETCH(QByteArray, end);
        QByteArray longLine(3 * kBlock, 'x');
        // Marks the line so that a lost, repeated or swapped block changes its content and not
        // just its length. The step does not divide the block size: marks start at offset 0 in the
        // first 1048576 bytes of the line but at offset 768 in the next.
        for (qsizetype i = 0; i < longLine.size(); i += 4099)
            longLine[i] = char('a' + i % 26);
        // "short\n" shifts the long line by 6 bytes, so it begins inside the first block and ends
        // 6 bytes into the fourth.
        const ReadBack read = readBack("short\n" + longLine + end, kSeveralBlocks);
        QCOMPARE(read.lines.size(), end.isEmpty() ? 2 : 3);
        QCOMPARE(read.lines[0], QByteArray("short"));
        QCOMPARE(read.lines[1].size(), longLine.size());
        QVERIFY(read.lines[1] == longLine);
        if (!end.isEmpty())
            QCOMPARE(read.lines[2], QByteArray("next"));
    }

    void lineBeyondTheLimitIsPassedOver_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArrayList>("lines");
        const qsizetype limit = qsizetype(LogLineReader::kMaxLineBytes);
        const QByteArray atLimit(limit, 'a');
        // A file without line ends (a binary file chosen by mistake) must never be held
        // whole, nor any piece of it passed on as a line.
        const QByteArray huge = QByteArray(3 * kBlock, 'b') + "c";
        // The limit counts the line's own bytes; the CR LF after them does not push it over.
        QTest::newRow("exactly at the limit")
            << atLimit + "\r\nnext" << QByteArrayList { atLimit, "next" };
        // The length reported is the whole line without its line end, 65536 + 1, and reading goes
        // on with the next line.
        QTest::newRow("one byte over the limit")
            << atLimit + "a\r\nnext" << QByteArrayList { "<too long 65537>", "next" };
        // 3 * 1048576 + 1 bytes: the count must run on across the blocks that are passed over.
        QTest::newRow("several blocks, then a line") << "first\n" + huge
                + "\r\nnext" << QByteArrayList { "first", "<too long 3145729>", "next" };
        QTest::newRow("several blocks without a line end")
            << "first\n" + huge << QByteArrayList { "first", "<too long 3145729>" };
    }

    void lineBeyondTheLimitIsPassedOver()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArrayList, lines);
        const ReadBack read = readBack(bytes);
        QCOMPARE(read.lines, lines);
        QCOMPARE(read.consumed, bytes.size());
    }

    void firstLine_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("firstLine");
        QTest::newRow("CR LF") << QByteArray("first\r\nsecond\r\n") << QByteArray("first");
        QTest::newRow("lone CR") << QByteArray("first\rsecond") << QByteArray("first");
        QTest::newRow("single line without line end") << QByteArray("only") << QByteArray("only");
        // An empty first line and an empty file give the same empty result, so a caller cannot
        // tell them apart by it.
        QTest::newRow("empty first line") << QByteArray("\r\nsecond") << QByteArray();
        QTest::newRow("empty file") << QByteArray() << QByteArray();
    }

    void firstLine()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, firstLine);
        test::TestFolder folder;
        folder.write(QStringLiteral("fw.log"), bytes);
        QCOMPARE(readFirstLine(folder.file(QStringLiteral("fw.log"))), firstLine);
    }

    // Where each line starts, and going on at such a place: the import resumes at the
    // offset it kept only where a line starts there.
    void startsALineOnlyAfterALineEnd_data()
    {
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<bool>("starts");
        QTest::addColumn<QByteArrayList>("rest");

        // "one" at 0, "two" at 5 (after CR LF), "three" at 9 (after a lone CR), "four"
        // at 15 (after LF).
        QTest::newRow("the file's start")
            << qint64(0) << true << QByteArrayList { "one", "two", "three", "four" };
        QTest::newRow("after CR LF")
            << qint64(5) << true << QByteArrayList { "two", "three", "four" };
        QTest::newRow("after a lone CR") << qint64(9) << true << QByteArrayList { "three", "four" };
        QTest::newRow("after LF") << qint64(15) << true << QByteArrayList { "four" };
        // Offset 4 follows a CR, which is a line end in its own right, so a line may start there.
        // The LF then ends an empty line before "two".
        QTest::newRow("the LF of a CR LF")
            << qint64(4) << true << QByteArrayList { "", "two", "three", "four" };
        QTest::newRow("inside a line") << qint64(6) << false << QByteArrayList {};
        // The file has 21 bytes and ends with LF, so its end is a valid place to resume, with
        // nothing left to read.
        QTest::newRow("the end") << qint64(21) << true << QByteArrayList {};
        QTest::newRow("past the end") << qint64(22) << false << QByteArrayList {};
        QTest::newRow("before the start") << qint64(-1) << false << QByteArrayList {};
    }

    void startsALineOnlyAfterALineEnd()
    {
        QFETCH(qint64, offset);
        QFETCH(bool, starts);
        QFETCH(QByteArrayList, rest);

        test::TestFolder folder;
        folder.write(QStringLiteral("fw.log"), "one\r\ntwo\rthree\nfour\r\n");
        LogLineReader reader(folder.file(QStringLiteral("fw.log")));
        std::string_view line;
        // Two lines are read first, so startLineAt has to work on a reader already under way and,
        // for offsets 0, 4 and 5, go back to bytes it has passed. The -1 stands for a missing
        // second line.
        QVERIFY(reader.next(line));
        QCOMPARE(reader.next(line) ? reader.lineStart() : -1, 5);
        QCOMPARE(reader.startLineAt(offset), starts);
        if (!starts)
            return;
        QByteArrayList read;
        qint64 expectedStart = offset;
        while (reader.next(line)) {
            // Positions stay counted from the start of the file after the jump, and each line
            // starts where the previous one was consumed. From offset 5 the starts are 5, 9 and
            // 15.
            QCOMPARE(reader.lineStart(), expectedStart);
            expectedStart = reader.bytesConsumed();
            read << QByteArray(line.data(), qsizetype(line.size()));
        }
        QCOMPARE(read, rest);
    }

    void missingFileThrows()
    {
        test::TestFolder folder;
        const QString missing = folder.file(QStringLiteral("gone.log"));
        // The failure must come from the constructor, before a line is asked for.
        QVERIFY_THROWS_EXCEPTION(AppError, LogLineReader { missing });
        QVERIFY_THROWS_EXCEPTION(AppError, readFirstLine(missing));
    }
};

QTEST_GUILESS_MAIN(TestLogLineReader)
#include "tst_loglinereader.moc"
