/*
 * Checks how amounts of traffic are shown: whole kilobytes, halves rounded away from zero,
 * thousands grouped by the locale, then "kb". formatBytesAsKilobytes divides by 1024 and follows
 * the default locale; formatKilobytes takes an amount that is already in kilobytes and a locale
 * that may be left out. The default locale belongs to the whole process, so the tests that set it
 * rely on cleanup() to put it back.
 */
#include "core/KilobyteFormat.h"

#include <QLocale>
#include <QTest>

using namespace virel;

class TestKilobyteFormat : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this after every data row, a failed one too, so a locale set by one row cannot
    // reach the next.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void bytes_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("shown");
        const QString us = QStringLiteral("en_US");
        QTest::newRow("nothing") << us << qint64(0) << QStringLiteral("0kb");
        QTest::newRow("half a kilobyte rounds up") << us << qint64(512) << QStringLiteral("1kb");
        QTest::newRow("under half rounds down") << us << qint64(511) << QStringLiteral("0kb");
        QTest::newRow("one and a half") << us << qint64(1536) << QStringLiteral("2kb");
        // 2560 / 1024 is 2.5. Rounding halves to the even number would give 2kb here, while the
        // 1.5 of the row above gives 2kb under both rules.
        QTest::newRow("two and a half, away from zero")
            << us << qint64(2560) << QStringLiteral("3kb");
        QTest::newRow("a megabyte") << us << qint64(1024 * 1024) << QStringLiteral("1,024kb");
        QTest::newRow("no separator below a thousand")
            << us << qint64(999 * 1024) << QStringLiteral("999kb");
        QTest::newRow("millions") << us << qint64(1234567) * 1024 << QStringLiteral("1,234,567kb");
        // 5,000,000,000 is more than a 32-bit integer can hold, so the count has to stay 64 bits
        // wide after the division as well.
        QTest::newRow("beyond 32 bits")
            << us << qint64(5000000000LL) * 1024 << QStringLiteral("5,000,000,000kb");
        QTest::newRow("German separator")
            << QStringLiteral("de_DE") << qint64(1024 * 1024) << QStringLiteral("1.024kb");
        // Qt's C locale leaves group separators out by default, so the formatter has to ask for
        // them itself.
        QTest::newRow("C locale still groups")
            << QStringLiteral("C") << qint64(1024 * 1024) << QStringLiteral("1,024kb");
    }
    void bytes()
    {
        QFETCH(QString, locale);
        QFETCH(qint64, bytes);
        QFETCH(QString, shown);
        QLocale::setDefault(QLocale(locale));
        QCOMPARE(formatBytesAsKilobytes(bytes), shown);
    }

    // The report grids pass sums that are already kilobytes, fractions included; the
    // locale is the default one or given.
    void kilobytes_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<double>("kilobytes");
        QTest::addColumn<QString>("shown");
        const QLocale us(QLocale::English, QLocale::UnitedStates);
        QTest::newRow("half") << us << 0.5 << QStringLiteral("1kb");
        QTest::newRow("just under half") << us << 0.49 << QStringLiteral("0kb");
        QTest::newRow("thousand and a half") << us << 1000.5 << QStringLiteral("1,001kb");

        const QLocale russian(QLocale::Russian, QLocale::Russia);
        // The separator is taken from the locale because it is a special blank that Qt's locale
        // data decides; a typed space might not match.
        const QString blank = russian.groupSeparator();
        QTest::newRow("grouped, Russian") << russian << 2048.4 << "2" + blank + "048kb";
        QTest::newRow("half up") << russian << 2.5 << "3kb";
        QTest::newRow("half of a negative away from zero") << russian << -2.5 << "-3kb";
        QTest::newRow("just below a half, Russian") << russian << 0.49 << "0kb";
        // -0.4 rounds to a negative zero in floating point, which would print with a minus sign
        // unless it is dealt with.
        QTest::newRow("small negative is no minus zero") << russian << -0.4 << "0kb";
        QTest::newRow("millions") << russian << 1234567.0 << "1" + blank + "234" + blank + "567kb";
        QTest::newRow("C locale groups by comma") << QLocale::c() << 12345.6 << "12,346kb";
    }
    void kilobytes()
    {
        QFETCH(QLocale, locale);
        QFETCH(double, kilobytes);
        QFETCH(QString, shown);
        // The given locale is tried before it becomes the default, so a formatter that ignored its
        // argument would fail the rows where the two locales differ.
        QCOMPARE(formatKilobytes(kilobytes, locale), shown);
        QLocale::setDefault(locale);
        QCOMPARE(formatKilobytes(kilobytes), shown);
    }
};

QTEST_GUILESS_MAIN(TestKilobyteFormat)
#include "tst_kilobyteformat.moc"
