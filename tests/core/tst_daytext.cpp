/*
 * Checks the conversions between dates and their texts in both directions. readDayText takes what
 * a user types and gives a day or nothing; the write functions give the stored and the shown
 * forms; the shownStored functions turn stored text into shown text. The rule that ties them
 * together is strictness: a text that is not a real day in an accepted form gives no day, and
 * stored text of that kind is shown unchanged. The tests use fixed dates, so neither the clock nor
 * an order of calls matters.
 */
#include "core/DayText.h"

#include <QtTest>

using namespace virel;

// The day as every date box and command-line date is read, day.month.year; the day and
// time as the records keep them, and as the grid, the report's headings and the
// messages show them.
class TestDayText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readDays_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("day");
        QTest::newRow("four-digit year") << "26.06.2006" << QDate(2006, 6, 26);
        QTest::newRow("two-digit year") << "26.06.06" << QDate(2006, 6, 26);
        // The century turns between this row and the next: 29 is read as 2029, 30 as 1930.
        QTest::newRow("two-digit year, last of this century") << "01.07.29" << QDate(2029, 7, 1);
        QTest::newRow("two-digit year, first of the last") << "01.07.30" << QDate(1930, 7, 1);
        // Only the first three parts count, so the trailing 12 neither changes the day nor makes
        // the text invalid.
        QTest::newRow("parts after the year ignored") << "26.06.2006.12" << QDate(2006, 6, 26);
        QTest::newRow("one-digit day and month") << "1.7.2006" << QDate(2006, 7, 1);
    }
    void readDays()
    {
        QFETCH(QString, text);
        QFETCH(QDate, day);
        QCOMPARE(readDayText(text), std::optional<QDate>(day));
    }

    void invalidDates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("two parts") << "26.06";
        // June has 30 days. The text must be refused, not carried over to 1 July.
        QTest::newRow("no such day") << "31.06.2006";
        QTest::newRow("month 13") << "01.13.2006";
        // The second character is a Cyrillic letter that looks much like the digit 6.
        QTest::newRow("letters") << "2б.06.2006";
        QTest::newRow("slashes") << "26/06/2006";
    }
    void invalidDates()
    {
        QFETCH(QString, text);
        QVERIFY(!readDayText(text));
    }

    void writtenWithTwoDigitsInEveryPart()
    {
        QCOMPARE(writeStoredDay(QDate(2006, 6, 5)), QStringLiteral("2006-06-05"));
        QCOMPARE(writeStoredTime(QTime(7, 5, 0)), QStringLiteral("07:05:00"));
        QCOMPARE(writeDayText(QDate(2006, 6, 5)), QStringLiteral("05.06.2006"));
    }

    // Only the forms the import writes are shown as days; any other text (another
    // program wrote it) is shown as it stands rather than as a day it might mean.
    void storedTextShown_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("asDay");
        QTest::addColumn<QString>("asDateTime");
        const auto row
            = [](const char* name, const char* stored, const char* asDay, const char* asDateTime) {
                  QTest::newRow(name) << QString::fromUtf8(stored) << QString::fromUtf8(asDay)
                                      << QString::fromUtf8(asDateTime);
              };
        // A day without a time is turned round only by the day function; the date and time
        // function wants both parts and returns it unchanged. The "date and time" row below shows
        // the reverse.
        row("a day", "2006-06-26", "26.06.2006", "2006-06-26");
        row("leap day", "2008-02-29", "29.02.2008", "2008-02-29");
        // The shape is right but the calendar has no such day, so checking the pattern of digits
        // alone would not be enough.
        row("no such day", "2006-02-30", "2006-02-30", "2006-02-30");
        row("other separators", "2006/06/26", "2006/06/26", "2006/06/26");
        row("one-digit month", "2006-6-26", "2006-6-26", "2006-6-26");
        row("date and time", "2006-06-26 07:05:00", "2006-06-26 07:05:00", "26.06.2006 07:05:00");
        row("ISO T", "2006-06-26T07:05:00", "2006-06-26T07:05:00", "2006-06-26T07:05:00");
        row("fraction of a second", "2006-06-26 07:05:00.5", "2006-06-26 07:05:00.5",
            "2006-06-26 07:05:00.5");
        row("empty", "", "", "");
    }

    void storedTextShown()
    {
        QFETCH(QString, stored);
        QFETCH(QString, asDay);
        QFETCH(QString, asDateTime);
        QCOMPARE(shownStoredDay(stored), asDay);
        // The shown form always differs from the stored one, as 26.06.2006 does from 2006-06-26.
        // Text that comes back unchanged therefore has to be text that could not be read as a day,
        // the empty one included.
        QCOMPARE(readStoredDay(stored).has_value(), asDay != stored);
        QCOMPARE(shownStoredDateTime(stored), asDateTime);
    }
};

QTEST_GUILESS_MAIN(TestDayText)
#include "tst_daytext.moc"
