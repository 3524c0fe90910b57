#include "naming/NamesRun.h"
#include "naming/NamingTexts.h"

#include <QtTest>

using namespace virel;

Q_DECLARE_METATYPE(virel::NamingFailure::Kind)

// Each way a naming run can stop short is worded by one text: a kind mapped to the
// wrong one would tell the user of another failure than the one that happened.
class TestNamingTexts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void failureText_data();
    void failureText();
    void commandLineTellsWhichRunFailed();
};

void TestNamingTexts::failureText_data()
{
    QTest::addColumn<NamingFailure::Kind>("kind");
    QTest::addColumn<QString>("text");
    using Kind = NamingFailure::Kind;
    QTest::newRow("pairs not read") << Kind::PairsNotRead << "пары адрес-имя не прочитаны: locked";
    QTest::newRow("addresses not read")
        << Kind::AddressesNotRead << "адреса для поиска имен не прочитаны: locked";
    QTest::newRow("pairs not stored")
        << Kind::PairsNotStored << "не сохранено найденных пар адрес-имя: 3 (locked)";
    QTest::newRow("discovery interrupted") << Kind::DiscoveryInterrupted << "поиск прерван: locked";
    QTest::newRow("discovery stopped") << Kind::DiscoveryStopped << "поиск остановлен";
    QTest::newRow("replacement failed") << Kind::ReplacementFailed << "locked";
    QTest::newRow("replacement stopped") << Kind::ReplacementStopped << "замена остановлена";
    QTest::newRow("names not stored")
        << Kind::NamesNotStored << "не сохранено найденных имен: 3 (locked)";
    QTest::newRow("search not started") << Kind::SearchNotStarted << "locked";
}

void TestNamingTexts::failureText()
{
    QFETCH(NamingFailure::Kind, kind);
    QFETCH(QString, text);
    QCOMPARE(namingFailureText({ kind, QStringLiteral("locked"), 3 }), text);
}

// A discovery that failed was not followed by the replacement, and the line says so;
// a replacement that failed after a whole discovery says it was interrupted.
void TestNamingTexts::commandLineTellsWhichRunFailed()
{
    const NamingFailure lost { NamingFailure::Kind::PairsNotStored, QStringLiteral("full"), 1 };
    NamesOutcome discoveryFailed;
    discoveryFailed.discovery.failure = lost;
    discoveryFailed.failure = lost;
    QCOMPARE(namesCommandFailureText(discoveryFailed),
        QStringLiteral("поиск имен для IP завершен с ошибкой, замена адресов на имена не "
                       "выполнялась: не сохранено найденных пар адрес-имя: 1 (full)"));

    NamesOutcome replacementStopped;
    replacementStopped.failure = NamingFailure { NamingFailure::Kind::ReplacementStopped, {} };
    QCOMPARE(namesCommandFailureText(replacementStopped),
        QStringLiteral("замена адресов на имена прервана: замена остановлена"));

    QCOMPARE(namesCommandFailureText(NamesOutcome {}), QString());
}

QTEST_GUILESS_MAIN(TestNamingTexts)
#include "tst_namingtexts.moc"
