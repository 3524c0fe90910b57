#include "archive/ArchiveTexts.h"

#include <QtTest>

using namespace virel;

Q_DECLARE_METATYPE(virel::ArchiveFailure::Step)

// A run that fails says which step failed, on which file or day, and the cause: a step
// mapped to the wrong text would send the user looking for another fault than the one
// that happened. The steps a test folder cannot make fail are tied to their words here.
class TestArchiveTexts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void failureText_data();
    void failureText();
    void checkFindingsWithoutAGroup();
    void serverBackupNotNamedYet();
};

void TestArchiveTexts::failureText_data()
{
    QTest::addColumn<ArchiveFailure::Step>("step");
    QTest::addColumn<QString>("text");
    using Step = ArchiveFailure::Step;
    QTest::newRow("refused") << Step::Refused << "disk full";
    QTest::newRow("release") << Step::Release << "соединение с базой не закрыто: disk full";
    QTest::newRow("stopped") << Step::Stopped << "архивация остановлена до замены x.mdb";
    QTest::newRow("stopped on a server")
        << Step::StoppedOnServer << "архивация остановлена до записи новых данных на сервер";
    QTest::newRow("dead run files")
        << Step::DeadRunFiles << "файлы прерванной архивации не удалены: disk full";
    QTest::newRow("backup") << Step::Backup << "резервная копия x.mdb не сделана: disk full";
    QTest::newRow("open backup") << Step::OpenBackup
                                 << "резервная база x.mdb не открылась: disk full";
    QTest::newRow("create new") << Step::CreateNew << "новая база x.mdb не создана: disk full";
    QTest::newRow("summarise day")
        << Step::SummariseDay << "перенос данных за 26.06.2006 не выполнен: disk full";
    QTest::newRow("copy after period")
        << Step::CopyAfterPeriod << "перенос данных после периода архивации не выполнен: disk full";
    QTest::newRow("copy pairs") << Step::CopyPairs
                                << "перенос имен IP адресов не выполнен: disk full";
    QTest::newRow("copy resume point")
        << Step::CopyResumePoint << "точка продолжения импорта не перенесена: disk full";
    QTest::newRow("make indexes") << Step::MakeIndexes
                                  << "индексы новой базы не созданы: disk full";
    QTest::newRow("build summaries")
        << Step::BuildSummaries << "сводки по дням новой базы не построены: disk full";
    QTest::newRow("check") << Step::Check << "новая база не прошла проверку: disk full";
    QTest::newRow("commit") << Step::Commit << "новая база не записана на диск: disk full";
    QTest::newRow("replace") << Step::Replace
                             << "новая база не поставлена на место x.mdb: disk full";
    QTest::newRow("unexpected") << Step::Unexpected << "disk full";
}

void TestArchiveTexts::failureText()
{
    QFETCH(ArchiveFailure::Step, step);
    QFETCH(QString, text);
    ArchiveFailure failure;
    failure.step = step;
    failure.file = QStringLiteral("x.mdb");
    failure.day = QDate(2006, 6, 26);
    failure.reason = QStringLiteral("disk full");
    QCOMPARE(archiveFailureText(failure), text);
    QCOMPARE(archiveFailedMessage(failure),
        QStringLiteral("Архивация базы не выполнена: %1.\n\nРабочая база осталась такой, какой "
                       "была до архивации.")
            .arg(text));
}

// The check's findings that no test database reaches by itself: the whole that was sorted
// by dates, and summaries that disagree on a day that is no date or on no day at all.
// A server run that could not have the store's writer lock has no backup name to say.
void TestArchiveTexts::serverBackupNotNamedYet()
{
    ArchiveFailure failure;
    failure.step = ArchiveFailure::Step::Backup;
    failure.reason = QStringLiteral("busy");
    QCOMPARE(archiveFailureText(failure), QStringLiteral("резервная копия не сделана: busy"));
}

void TestArchiveTexts::checkFindingsWithoutAGroup()
{
    ArchiveDisagreement whole;
    whole.kind = ArchiveDisagreement::Kind::SortedWhole;
    whole.backup = { 7, 70, 700 };
    whole.created = { 6, 60, std::uint64_t(-1) };
    QCOMPARE(archiveDisagreementText(whole),
        QStringLiteral("в резервной базе записей 7 (origsent 70, termsent 700), а разобрано по "
                       "датам 6 (origsent 60, termsent -1)"));

    ArchiveDisagreement summaries;
    summaries.kind = ArchiveDisagreement::Kind::Summaries;
    QCOMPARE(archiveDisagreementText(summaries),
        QStringLiteral("сводки по дням новой базы расходятся с ее записями"));
    summaries.days = QStringList { QStringLiteral("2006-06-26"), QStringLiteral("26/06/2006") };
    ArchiveFailure failure;
    failure.step = ArchiveFailure::Step::Check;
    failure.disagreement = summaries;
    QCOMPARE(archiveFailureText(failure),
        QStringLiteral("новая база не прошла проверку: сводки по дням новой базы расходятся с ее "
                       "записями за 26.06.2006, 26/06/2006"));
}

QTEST_GUILESS_MAIN(TestArchiveTexts)
#include "tst_archivetexts.moc"
