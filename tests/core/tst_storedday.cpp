#include "core/DayText.h"

#include <QtTest>

using namespace virel;

// The day and time as the records keep them, and as the grid, the report's headings and
// the messages show them.
class TestStoredDay : public QObject {
    Q_OBJECT

private Q_SLOTS:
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
        row("a day", "2006-06-26", "26.06.2006", "2006-06-26");
        row("leap day", "2008-02-29", "29.02.2008", "2008-02-29");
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
        QCOMPARE(readStoredDay(stored).has_value(), asDay != stored);
        QCOMPARE(shownStoredDateTime(stored), asDateTime);
    }
};

QTEST_GUILESS_MAIN(TestStoredDay)
#include "tst_storedday.moc"
