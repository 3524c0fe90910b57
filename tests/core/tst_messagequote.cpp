/*
 * Checks that quoteForMessage makes text fit to stand inside a message. Line breaks and tabs each
 * become one "?", and a text longer than kQuoteLimit loses its middle to an ellipsis, so the
 * beginning and the end of a long path stay readable. The function needs no application object,
 * hence the appless main.
 */
#include "core/MessageQuote.h"

#include <QTest>

using namespace virel;

class TestMessageQuote : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void quotes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("quoted");

        const QString limit(kQuoteLimit, u'a');
        QTest::newRow("short text whole")
            << QStringLiteral("/var/log/fw.log") << QStringLiteral("/var/log/fw.log");
        QTest::newRow("as long as the limit, whole") << limit << limit;
        // 100 + 2 + 99 is 201 units. The cut keeps 100 from the front and 99 from the back, and
        // the ellipsis brings the result to exactly 200.
        const QString over = QString(100, u'a') + QStringLiteral("bb") + QString(99, u'c');
        QTest::newRow("one over the limit, cut in the middle")
            << over << QString(QString(100, u'a') + u'…' + QString(99, u'c'));
        QTest::newRow("line breaks and tabs as ?")
            << QStringLiteral("two\nlines\r\tend") << QStringLiteral("two?lines??end");
        // A cut never leaves half of a character outside the basic plane.
        const QString clef = QStringLiteral("\U0001D11E");
        // Each clef takes two units, and both cuts would fall inside one. Each side therefore
        // gives up its half: 99 + 1 + 98 makes 198, two under the limit.
        const QString around
            = QString(99, u'a') + clef + QString(100, u'b') + clef + QString(98, u'c');
        QTest::newRow("characters of two units kept whole")
            << around << QString(QString(99, u'a') + u'…' + QString(98, u'c'));
    }

    void quotes()
    {
        QFETCH(QString, text);
        QFETCH(QString, quoted);
        QCOMPARE(quoteForMessage(text), quoted);
        QVERIFY(quoteForMessage(text).size() <= kQuoteLimit);
    }
};

QTEST_APPLESS_MAIN(TestMessageQuote)
#include "tst_messagequote.moc"
