#include "core/DayText.h"

#include <QTest>

using namespace virel;

// The day as every date box and command-line date is read, day.month.year.
class TestDayText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readDays_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("day");
        QTest::newRow("four-digit year") << "26.06.2006" << QDate(2006, 6, 26);
        QTest::newRow("two-digit year") << "26.06.06" << QDate(2006, 6, 26);
        QTest::newRow("two-digit year, last of this century") << "01.07.29" << QDate(2029, 7, 1);
        QTest::newRow("two-digit year, first of the last") << "01.07.30" << QDate(1930, 7, 1);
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
        QTest::newRow("no such day") << "31.06.2006";
        QTest::newRow("month 13") << "01.13.2006";
        QTest::newRow("letters") << "2б.06.2006";
        QTest::newRow("slashes") << "26/06/2006";
    }
    void invalidDates()
    {
        QFETCH(QString, text);
        QVERIFY(!readDayText(text));
    }
};

QTEST_GUILESS_MAIN(TestDayText)
#include "tst_daytext.moc"
