#include "core/KilobyteFormat.h"

#include <QLocale>
#include <QTest>

using namespace virel;

class TestKilobyteFormat : public QObject {
    Q_OBJECT
private Q_SLOTS:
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
        QTest::newRow("two and a half, away from zero")
            << us << qint64(2560) << QStringLiteral("3kb");
        QTest::newRow("a megabyte") << us << qint64(1024 * 1024) << QStringLiteral("1,024kb");
        QTest::newRow("no separator below a thousand")
            << us << qint64(999 * 1024) << QStringLiteral("999kb");
        QTest::newRow("millions") << us << qint64(1234567) * 1024 << QStringLiteral("1,234,567kb");
        QTest::newRow("beyond 32 bits")
            << us << qint64(5000000000LL) * 1024 << QStringLiteral("5,000,000,000kb");
        QTest::newRow("German separator")
            << QStringLiteral("de_DE") << qint64(1024 * 1024) << QStringLiteral("1.024kb");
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

    // The report grids pass sums that are already kilobytes, fractions included.
    void kilobytes_data()
    {
        QTest::addColumn<double>("kilobytes");
        QTest::addColumn<QString>("shown");
        QTest::newRow("half") << 0.5 << QStringLiteral("1kb");
        QTest::newRow("just under half") << 0.49 << QStringLiteral("0kb");
        QTest::newRow("thousand and a half") << 1000.5 << QStringLiteral("1,001kb");
    }
    void kilobytes()
    {
        QFETCH(double, kilobytes);
        QFETCH(QString, shown);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(formatKilobytes(kilobytes), shown);
    }
};

QTEST_GUILESS_MAIN(TestKilobyteFormat)
#include "tst_kilobyteformat.moc"
