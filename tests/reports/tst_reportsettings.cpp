/*
 * Checks that a report's period and kind survive the trip through their sectioned text file, and
 * how single report cells are worded. Byte arrays are parsed against a clock stopped on 3 July
 * 2006, so the values that stand in for missing sections are fixed. Each test builds its own input
 * and shares no state with the others.
 */
#include "core/KilobyteFormat.h"
#include "reports/ReportCell.h"
#include "reports/ReportSettings.h"

#include "FixedClock.h"
#include "TestFolder.h"

#include <QtTest>

using namespace virel;

namespace {

// 3 July 2006: a file without a period reads as 01.07.2006 to 03.07.2006.
test::FixedClock thirdOfJuly()
{
    return test::FixedClock(QDateTime(QDate(2006, 7, 3), QTime(12, 0)));
}

} // namespace

class TestReportSettings : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The last three columns are the expected result. Where the file gives no usable value, the
    // default stands: 01.07.2006, 03.07.2006 or kind 0.
    void reading_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("fromDate");
        QTest::addColumn<QString>("toDate");
        QTest::addColumn<int>("kind");

        QTest::newRow("as written, kind 3") << QByteArray(
            "[FromDate]\r\n01.07.2006\r\n[ToDate]\r\n31.07.2006\r\n[Trafic]\r\n 3 \r\n"
            "[UserList]\r\n") << "01.07.2006"
                                            << "31.07.2006" << 3;
        QTest::newRow("empty file: the month so far") << QByteArray() << "01.07.2006"
                                                      << "03.07.2006" << 0;
        QTest::newRow("two values in a section: the last wins")
            << QByteArray("[FromDate]\r\n01.07.2006\r\n02.07.2006\r\n") << "02.07.2006"
            << "03.07.2006" << 0;
        // The empty line replaces the default 03.07.2006 with empty text, which is not the same as
        // leaving the section out.
        QTest::newRow("an empty line is a value")
            << QByteArray("[ToDate]\r\n\r\n[Trafic]\r\n1\r\n") << "01.07.2006"
            << "" << 1;
        QTest::newRow("value before any section ignored")
            << QByteArray("01.01.2007\r\n[Trafic]\r\n2\r\n") << "01.07.2006"
            << "03.07.2006" << 2;
        QTest::newRow("lines under [UserList] and unknown sections ignored")
            << QByteArray("[UserList]\r\npc-1\r\n[Other]\r\n01.01.2007\r\n") << "01.07.2006"
            << "03.07.2006" << 0;
        // Two near misses: one name differs in case, the other has a blank after its bracket. The
        // days under both are dropped.
        QTest::newRow("section names compared exactly")
            << QByteArray("[fromdate]\r\n01.01.2007\r\n[FromDate] \r\n02.01.2007\r\n")
            << "01.07.2006"
            << "03.07.2006" << 0;
        QTest::newRow("kind out of range keeps kind 0")
            << QByteArray("[Trafic]\r\n 4 \r\n") << "01.07.2006"
            << "03.07.2006" << 0;
        // " 2 " is read as 2 first; the word after it fails as a number and leaves that 2 alone
        // instead of resetting it to 0.
        QTest::newRow("kind not a number keeps the one before")
            << QByteArray("[Trafic]\r\n 2 \r\nдва\r\n") << "01.07.2006"
            << "03.07.2006" << 2;
        // The period then runs from 05.07 back to 03.07: parsing does not put the two days in
        // order.
        QTest::newRow("LF line ends of a hand edit")
            << QByteArray("[FromDate]\n05.07.2006\n[Trafic]\n1\n") << "05.07.2006"
            << "03.07.2006" << 1;
        QTest::newRow("a new month starts on its first day")
            << QByteArray("[ToDate]\r\n31.07.2006\r\n") << "01.07.2006"
            << "31.07.2006" << 0;
        // These four bytes are not valid UTF-8. The word they spell is no date either, so a day is
        // kept as plain text without a check.
        QTest::newRow("Windows-1251 text")
            << QByteArray("[FromDate]\r\n\xc4\xe0\xf2\xe0\r\n") << "Дата"
            << "03.07.2006" << 0;
    }

    void reading()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, fromDate);
        QFETCH(QString, toDate);
        QFETCH(int, kind);
        // The outer parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(
            parseReportSettings(file, thirdOfJuly()), (ReportSettings { fromDate, toDate, kind }));
    }

    void writtenAsSevenLinesAndReadBack()
    {
        test::TestFolder folder;
        const QString path = folder.file(QStringLiteral("otchet.ini"));
        const ReportSettings settings { QStringLiteral("01.07.2006"), QStringLiteral("31.07.2006"),
            2 };
        saveReportSettingsFile(path, settings);
        QCOMPARE(folder.read(QStringLiteral("otchet.ini")),
            QByteArray("[FromDate]\r\n01.07.2006\r\n[ToDate]\r\n31.07.2006\r\n[Trafic]\r\n 2 \r\n"
                       "[UserList]\r\n"));
        // No clock is passed here: the file sets all three fields, so no default can show.
        QCOMPARE(readReportSettingsFile(path), settings);
        // Without the file the window shows the month so far.
        QCOMPARE(readReportSettingsFile(folder.file(QStringLiteral("missing.ini")), thirdOfJuly()),
            (ReportSettings { QStringLiteral("01.07.2006"), QStringLiteral("03.07.2006"), 0 }));
    }

    // A line break in a typed period would start a section of its own on reading.
    void lineBreakInATypedDayIsWrittenAsABlank()
    {
        const ReportSettings typed { QStringLiteral("01.07\n2006"),
            QStringLiteral("31.07.2006\r\n"), 1 };
        // Each break character becomes one blank: "\n" gives one, "\r\n" gives two after
        // 31.07.2006.
        QCOMPARE(formatReportSettings(typed),
            QByteArray("[FromDate]\r\n01.07 2006\r\n[ToDate]\r\n31.07.2006  \r\n[Trafic]\r\n 1 \r\n"
                       "[UserList]\r\n"));
    }

    void reportCells()
    {
        const QLocale c = QLocale::c();
        QCOMPARE(formatReportCell(QVariant(), c), QString());
        // A user is shown as it is, even one whose name reads as a number.
        QCOMPARE(formatReportCell(QStringLiteral("12345"), c), QStringLiteral("12345"));
        // 1023.5 is rounded to 1024, not cut to 1023, and its thousands are set off.
        QCOMPARE(formatReportCell(1023.5, c), QStringLiteral("1,024kb"));
    }
};

QTEST_GUILESS_MAIN(TestReportSettings)
#include "tst_reportsettings.moc"
