/*
 * Archives a period of firewall records in throwaway databases and compares what is left with what
 * each case expects: records, IP pairs, resume point, Log entries, backup and stray files. A case
 * fills a fixture from record texts, runs the archiving through test::archive, runArchive,
 * ArchiveRun or ArchiveWork, and then reads the database and its backup afresh. Faults come from
 * outside the run: triggers in the template or on the server, directories under the run's file
 * names, a second connection, or a JobControl that asks for a stop. Log and failure texts are
 * compared literally, so rewording one means changing it here too. Server cases skip themselves
 * when their store does not open, and that test has to come before they use the store.
 */
#include "archive/ArchiveCheck.h"
#include "archive/ArchiveQueries.h"
#include "archive/ArchiveRun.h"
#include "archive/ArchiveTexts.h"
#include "archive/ArchiveWork.h"
#include "archive/DaySummaryWriter.h"
#include "core/BackgroundJob.h"
#include "core/DayText.h"
#include "logimport/ResumePoint.h"
#include "store/Database.h"
#include "store/StoreTexts.h"
#include "store/Transaction.h"

#include "ArchiveFixture.h"
#include "FileSizeLimit.h"
#include "StoredRecords.h"

#include <QtTest>

#include <sqlite3.h>

#include <limits>
#include <memory>

using namespace virel;
using test::ArchiveFolder;
using test::logOfRun;
using test::record;
using test::summary;
using test::withoutCheck;

namespace {

// The run names its backup after its own date, so this holds only while the fixed moment the file
// cases run at falls on 21.12.2006. Later runs of the same day add _2 and _3 before the extension,
// and a server's backup schema ends in _20061221 for the same date.
const QString kBackup = QStringLiteral("21.12.2006.mdb");

// The text has to have two digits for day and month and four for the year. Anything else gives an
// invalid QDate without a failure here, and the mistake would show only in what the run does with
// it.
QDate day(const char* text)
{
    return QDate::fromString(QString::fromLatin1(text), QStringLiteral("dd.MM.yyyy"));
}

// Stops when asked for the `point`th time.
class StopAt : public JobControl {
public:
    // Points count from 1, so StopAt(1) stops at the first question. With the largest int as its
    // point it lets a run go through whole and serves as a counter, which is how the stop tests
    // learn how many points there are to try.
    explicit StopAt(int point)
        : m_point(point)
    {
    }
    void progress(const QString&) override { }
    // Counts first and compares then: with point 3 the answers are no, no, yes. Each later answer
    // is yes too, so work that asks again while it unwinds is not told to go on.
    bool stopRequested() const override { return ++m_asked >= m_point; }
    int asked() const { return m_asked; }

private:
    int m_point;
    // Mutable because the interface declares stopRequested() const, while this class has to count
    // the calls. The tests read the count through asked() after run() has returned.
    mutable int m_asked = 0;
};

// Asks for a stop once told `text` as the progress.
class StopWhenTold : public JobControl {
public:
    // The text has to equal the progress text in full. A case that uses this class should assert
    // told() as well, which shows that the stop came from that very text.
    explicit StopWhenTold(QString text)
        : m_text(std::move(text))
    {
    }
    // Once the text has been seen the flag stays set, as the old value is or-ed in. A later
    // progress text therefore cannot withdraw the stop before the work next asks for it.
    void progress(const QString& text) override { m_told = m_told || text == m_text; }
    bool stopRequested() const override { return m_told; }
    bool told() const { return m_told; }

private:
    QString m_text;
    bool m_told = false;
};

// Records of four days of two months with an odd date and one without, for the server's
// failures and stops, archived from 26.06.2006 to 28.06.2006.
QStringList serverFixture()
{
    // The byte counts are powers of two, so a sum tells which records went into it: 26.06.2006
    // gives 2 + 4 = 6. With 28.06.2006 as the end, the records 16, 32, 64 and 128 are kept as they
    // are: the end day, the 31st of June, the one without a date and the one in July. Only record
    // 1, in May, is left to the backup alone.
    const QString a = QStringLiteral("10.0.0.1");
    const QString b = QStringLiteral("10.0.0.2");
    const QString web = QStringLiteral("64.0.0.1");
    return { record("2006-05-25 12:00:00", a, web, 1, 1),
        record("2006-06-26 12:00:00", a, web, 2, 2), record("2006-06-26 13:00:00", a, web, 4, 4),
        record("2006-06-27 12:00:00", b, web, 8, 8), record("2006-06-28 12:00:00", a, web, 16, 16),
        record("2006-06-31 10:00:00", a, web, 32, 32), record("", b, web, 64, 64),
        record("2006-07-02 12:00:00", b, web, 128, 128) };
}

} // namespace

class TestArchiveRun : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // These rows serve two tests, the one on a file and the one on a server, so a row may expect
    // only what holds for both. The end date is not part of the period. The day entries are just
    // the middle of the Log; each test puts its own entries around them.
    void summarisesThePeriod_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QStringList>("records");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("dayEntries");

        const QString a = QStringLiteral("10.0.0.1");
        const QString b = QStringLiteral("10.0.0.2");
        const QString web = QStringLiteral("64.233.161.99");
        const QString mail = QStringLiteral("mail.example.ru");

        QTest::newRow("two days summarised, later ones copied, earlier ones left out")
            << "26.06.2006"
            << "28.06.2006"
            << QStringList { record("2006-06-25 23:59:59", a, web, 1, 1),
                   record("2006-06-26 00:00:00", b, web, 5, 6),
                   record("2006-06-26 10:00:00", a, web, 100, 10),
                   record("2006-06-27 23:59:59", a, web, 7, 8),
                   record("2006-06-28 00:00:00", a, mail, 9, 9),
                   record("2006-07-02 08:00:00", b, web, 3, 4) }
            << QStringList { summary("2006-06-26", a, web, 100, 10),
                   summary("2006-06-26", b, web, 5, 6), summary("2006-06-27", a, web, 7, 8),
                   record("2006-06-28 00:00:00", a, mail, 9, 9),
                   record("2006-07-02 08:00:00", b, web, 3, 4) }
            << QStringList { "Дата: 26.06.2006", "Внос данных за 26.06.2006", "Дата: 27.06.2006",
                   "Внос данных за 27.06.2006" };

        // Shared by the two rows whose period has no day in it. In both, what is kept starts with
        // 26.06.2006, the later of the two dates the run is given in one row and the end date in
        // the other.
        const QStringList threeDays { record("2006-06-25 12:00:00", a, web, 1, 1),
            record("2006-06-26 12:00:00", a, web, 2, 2),
            record("2006-06-27 12:00:00", b, mail, 3, 3) };
        const QStringList fromThe26th { record("2006-06-26 12:00:00", a, web, 2, 2),
            record("2006-06-27 12:00:00", b, mail, 3, 3) };
        // A period from the 26th to the 26th has no day, as its end is excluded. The cut before it
        // still applies: the 25th goes to the backup only, while the 26th and 27th stay single
        // records without any day entry in the Log.
        QTest::newRow("equal dates: nothing summarised, earlier days left out")
            << "26.06.2006"
            << "26.06.2006" << threeDays << fromThe26th << QStringList();
        // With the dates the wrong way round the end date alone decides. Records from the 26th on
        // are kept, also those of the 26th and 27th, which lie before the from date, and nothing
        // is summarised.
        QTest::newRow("from after to: as with equal dates, up to the later box")
            << "28.06.2006"
            << "26.06.2006" << threeDays << fromThe26th << QStringList();

        // The 27th lies between two days with records. Its date is logged, but the entry about its
        // data is not, and no summary with zero sums is written for it. The days after it go on as
        // usual.
        QTest::newRow("a day without records gets only its date")
            << "26.06.2006"
            << "29.06.2006"
            << QStringList { record("2006-06-26 12:00:00", a, web, 2, 2),
                   record("2006-06-28 12:00:00", a, web, 3, 3) }
            << QStringList { summary("2006-06-26", a, web, 2, 2),
                   summary("2006-06-28", a, web, 3, 3) }
            << QStringList { "Дата: 26.06.2006", "Внос данных за 26.06.2006", "Дата: 27.06.2006",
                   "Дата: 28.06.2006", "Внос данных за 28.06.2006" };

        // The sums are 100 + 200 + 300 = 600 and 10 + 20 + 30 = 60. The two columns differ by a
        // factor of ten, so exchanging them would show.
        QTest::newRow("three records of one group are summed")
            << "26.06.2006"
            << "27.06.2006"
            << QStringList { record("2006-06-26 08:00:00", a, web, 100, 10),
                   record("2006-06-26 12:00:00", a, web, 200, 20),
                   record("2006-06-26 18:00:00", a, web, 300, 30) }
            << QStringList { summary("2006-06-26", a, web, 600, 60) }
            << QStringList { "Дата: 26.06.2006", "Внос данных за 26.06.2006" };

        // A summary carries a date within the day it sums, so a second run over that day reads it
        // like any other record: 1000 + 5 = 1005 and 100 + 5 = 105. This is what lets periods
        // overlap without bytes being lost or counted twice.
        QTest::newRow("an earlier run's summary is summed again with its day")
            << "26.06.2006"
            << "27.06.2006"
            << QStringList { summary("2006-06-26", a, web, 1000, 100),
                   record("2006-06-26 12:00:00", a, web, 5, 5) }
            << QStringList { summary("2006-06-26", a, web, 1005, 105) }
            << QStringList { "Дата: 26.06.2006", "Внос данных за 26.06.2006" };

        // Each record differs from the first in just one part of the group, so leaving any of
        // these parts out of the grouping would merge two summaries. The sums 1, 2, 4, 8 and 16
        // would then tell which two. The expected order is that of the groups, not of the times:
        // dmz comes before lan.
        QTest::newRow("interfaces, source and destination each make a group of their own")
            << "26.06.2006"
            << "27.06.2006"
            << QStringList { record("2006-06-26 08:00:00", a, web, 1, 1),
                   record("2006-06-26 09:00:00", a, web, 2, 2, "dmz"),
                   record("2006-06-26 10:00:00", a, web, 4, 4, "lan", "dmz"),
                   record("2006-06-26 11:00:00", b, web, 8, 8),
                   record("2006-06-26 12:00:00", a, mail, 16, 16) }
            << QStringList { summary("2006-06-26", a, web, 2, 2, "dmz"),
                   summary("2006-06-26", a, web, 4, 4, "lan", "dmz"),
                   summary("2006-06-26", a, web, 1, 1), summary("2006-06-26", a, mail, 16, 16),
                   summary("2006-06-26", b, web, 8, 8) }
            << QStringList { "Дата: 26.06.2006", "Внос данных за 26.06.2006" };

        // Here the step after the period has nothing to copy. The new database then consists of
        // the summary alone, and the run has to accept that as a full result.
        QTest::newRow("no record after the period")
            << "26.06.2006"
            << "27.06.2006" << QStringList { record("2006-06-26 12:00:00", a, web, 5, 5) }
            << QStringList { summary("2006-06-26", a, web, 5, 5) }
            << QStringList { "Дата: 26.06.2006", "Внос данных за 26.06.2006" };

        // Dates the day's text range from 00:00:00 to 23:59:59 misses: each is summarised
        // into the day it names, and one that names no day is kept as it is.
        QTest::newRow("dates beyond the day's whole seconds or written otherwise")
            << "26.06.2006"
            << "28.06.2006"
            << QStringList { record("2006-06-25 23:59:59.9", a, web, 1, 1),
                   record("2006-06-26 23:59:59.5", a, web, 2, 2),
                   record("2006-06-26T10:00:00", a, web, 4, 4), record("2006-06-27", b, web, 8, 8),
                   record("2006-06-27 24:00:00", b, web, 16, 16), record("", a, web, 32, 32),
                   record("26.06.2006 10:00:00", a, web, 64, 64),
                   record("2006-02-30 10:00:00", a, web, 128, 128),
                   record("2006-06-28", a, web, 256, 256) }
            << QStringList { summary("2006-06-26", a, web, 6, 6),
                   summary("2006-06-27", b, web, 24, 24), record("", a, web, 32, 32),
                   record("26.06.2006 10:00:00", a, web, 64, 64),
                   record("2006-02-30 10:00:00", a, web, 128, 128),
                   record("2006-06-28", a, web, 256, 256) }
            << QStringList { "Дата: 26.06.2006", "Внос данных за 26.06.2006", "Дата: 27.06.2006",
                   "Внос данных за 27.06.2006" };

        // With no record at all the run still has to go through, name its day and replace the
        // database. Only the date is logged, as for a day without records between two others.
        QTest::newRow("an empty database")
            << "26.06.2006"
            << "27.06.2006" << QStringList() << QStringList() << QStringList { "Дата: 26.06.2006" };
    }

    // Runs one row on a file database and compares the result in order, unsorted. That makes the
    // order of writing part of the test: summaries by day and group, then the kept records.
    void summarisesThePeriod()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QStringList, records);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, dayEntries);

        ArchiveFolder app(records);
        // Records and pairs have to be read before the run, since base.mdb is another database
        // afterwards. The backup is later compared with these two lists.
        const QStringList recordsBefore = test::storedRecords(app.databaseFile());
        const QStringList pairsBefore = test::storedPairs(app.databaseFile());
        // The results of readDayText are dereferenced without a test, so the dates in each row
        // have to be ones it accepts.
        const test::ArchiveResult run = test::archive(app, *readDayText(from), *readDayText(to));

        QVERIFY2(run.outcome.replaced, qPrintable(archiveFailureText(run.outcome)));
        // The entry with the check's figures is taken out here because its numbers differ from row
        // to row; checkEntrySaysWhatWasChecked compares that text in full.
        QCOMPARE(withoutCheck(run.log), logOfRun(kBackup, dayEntries));
        // A file database has to be let go exactly once before it is replaced. The server test
        // expects 0 instead, as there is no file to let go.
        QCOMPARE(run.releases, 1);
        QCOMPARE(test::storedRecords(app.databaseFile()), expected);
        // The backup holds the old database whole, and nothing else is left behind.
        QCOMPARE(run.outcome.backupFile, app.folder.file(kBackup));
        QCOMPARE(test::storedRecords(app.folder.file(kBackup)), recordsBefore);
        QCOMPARE(test::storedPairs(app.folder.file(kBackup)), pairsBefore);
        // Besides the backup nothing may lie next to the database: neither the new file under its
        // working name nor a journal.
        QCOMPARE(app.otherFiles(), QStringList { kBackup });
        QCOMPARE(test::integrityOf(app.databaseFile()), QStringLiteral("ok"));
        // The new base's day summaries are those of its records.
        QCOMPARE(test::summaryVerdictOf(app.databaseFile()), test::kSummariesEqual);
    }

    // On a server store the same run gives the same records: the summaries of the
    // period's days, the records kept, and nothing of the days before it; the partitions
    // it rewrote are in the dated backup schema, whole, beside the months it left alone.
    void serverSummarisesThePeriodAsAFileDoes_data() { summarisesThePeriod_data(); }

    // Takes the same rows as the file test but sorts both sides, as rows read from partitions have
    // no order to rely on. It then proves that nothing was lost: the rows in the backup schema
    // together with the live months the run left alone have to make up the old records.
    void serverSummarisesThePeriodAsAFileDoes()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QStringList, records);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, dayEntries);
        // The seven pairs asked for here are counted again in the backup schema at the end of the
        // test, so the two numbers have to change together.
        test::ServerArchiveFolder app(records, 7);
        if (!app.isOpen())
            QSKIP("no test server: VIREL_TEST_POSTGRES is not set");
        const QStringList before = app.sortedRecords();

        const test::ArchiveResult run = test::archive(app, *readDayText(from), *readDayText(to));
        QVERIFY2(run.outcome.replaced, qPrintable(archiveFailureText(run.outcome)));
        // value(0) gives an empty text when there is no schema. The next comparison then fails
        // with a readable message, where an index into an empty list would end the whole test
        // program.
        const QString backup = app.backupSchemas().value(0);
        QCOMPARE(app.backupSchemas(), QStringList { backup });
        QCOMPARE(run.outcome.backupFile, backup);
        QVERIFY2(backup.endsWith(QStringLiteral("_20061221")), qPrintable(backup));
        // Nothing to let go on a server, and no entry for what a file needs alone.
        QCOMPARE(run.releases, 0);
        // Only the middle part comes from the row. A server run logs no entry about cutting
        // dependencies, and it names a schema as the place of the backup instead of a file.
        const QStringList log
            = QStringList { QStringLiteral("Резервное копирование базы в ") + backup,
                  QStringLiteral("Ждите..."), QStringLiteral("Перенос данных") }
            + dayEntries
            + QStringList { QStringLiteral("Перенос данных после периода архивации"),
                  QStringLiteral("Перенос имен IP адресов") };
        QCOMPARE(withoutCheck(run.log), log);
        expected.sort();
        QCOMPARE(app.sortedRecords(), expected);

        // The backup's records and the live months it has no partition of are the
        // records as they were.
        Database store = app.connect();
        // The schema name is put in double quotes because PostgreSQL folds unquoted names to lower
        // case and restricts the signs they may have.
        const std::string quoted = '"' + backup.toStdString() + '"';
        // tableoid names the partition a row really lies in. The query leaves out each live
        // partition whose name also exists in the backup schema, so what remains are the months
        // the run did not rewrite. A rewritten month is thus taken from the backup alone and its
        // records are not counted twice.
        QStringList kept = test::ServerArchiveFolder::sortedRecordsOf(store,
            "(SELECT s.* FROM Statistic s JOIN pg_catalog.pg_class c ON c.oid = s.tableoid "
            "WHERE c.relname NOT IN (SELECT table_name FROM information_schema.tables WHERE "
            "table_schema = '"
                + backup.toStdString() + "')) AS untouched");
        // Two sorted lists one after the other are not sorted as a whole, so the joined list is
        // sorted once more before it is compared with the records as they were.
        kept << test::ServerArchiveFolder::sortedRecordsOf(store, quoted + ".Statistic");
        kept.sort();
        QCOMPARE(kept, before);
        QCOMPARE(ResultSet::query(store, "SELECT count(*) FROM " + quoted + ".IPandDomain")
                     .value(0, 0)
                     .toLongLong(),
            7);
    }

    // On a server a failure part-way rolls the run's transaction back: the live tables
    // are as they were, partitions, records, pairs and resume point, and there is no
    // backup schema. The faults are the server's own: a trigger of the test's refuses a
    // statement, or changes what a statement writes so the check disagrees.
    void serverFailureLeavesTheLiveTablesAsTheyWere_data()
    {
        // The trigger text is the body of a PL/pgSQL function up to its RETURN NEW. The first two
        // rows make a statement fail; the other two let each statement succeed and change what is
        // stored, so that only the run's own check can notice. The failure is the beginning of the
        // expected text.
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QString>("failure");
        // Summaries are written with conn 'Arc', so the condition picks the records that are
        // copied unchanged. By then the days of the period have already been written in the same
        // transaction.
        QTest::newRow("the server refuses the records kept")
            << "IF NEW.conn <> 'Arc' THEN RAISE EXCEPTION 'no room'; END IF;"
            << "перенос данных после периода архивации не выполнен: ";
        // A day's summaries carry its last second as their date. The 26th goes through and the
        // 27th fails, so there are written rows for the rollback to take back.
        QTest::newRow("the server refuses a day's summaries")
            << "IF NEW.date = '2006-06-27 23:59:59' THEN RAISE EXCEPTION 'no room'; END IF;"
            << "перенос данных за 27.06.2006 не выполнен: ";
        // A BEFORE trigger may change the row that is stored. The first group of the 26th sums to
        // 2 + 4 = 6, the table gets 7, and the insert itself reports no error.
        QTest::newRow("a summary's sums disagree with the backup")
            << "IF NEW.conn = 'Arc' THEN NEW.origsent := NEW.origsent + 1; END IF;"
            << "новая база не прошла проверку: за 26.06.2006 не сходятся суммы группы";
        // The function inserts the row a second time on its own. Without the depth condition of
        // the trigger below, that insert would call the function again and never come to an end.
        QTest::newRow("a kept record is written twice")
            << "IF NEW.conn <> 'Arc' THEN INSERT INTO Statistic SELECT NEW.*; "
               "END IF;"
            << "новая база не прошла проверку: записи с 28.06.2006 и без даты";
    }

    void serverFailureLeavesTheLiveTablesAsTheyWere()
    {
        QFETCH(QString, trigger);
        QFETCH(QString, failure);
        test::ServerArchiveFolder app(serverFixture(), 7);
        if (!app.isOpen())
            QSKIP("no test server: VIREL_TEST_POSTGRES is not set");
        {
            // The connection that sets up the fault lives only in this block, so it is gone before
            // the run begins.
            Database store = app.connect();
            // A resume point is stored so that the comparison of the live state at the end has one
            // to look at.
            storeResumePoint(store, { QByteArray("last line"), QByteArray("before"), { 1, 2, 3 } });
            // pg_trigger_depth() is 0 for a statement of the run and 1 for an insert made inside
            // the function. The WHEN condition therefore lets the trigger fire for the run's rows
            // and not for those the function adds.
            store.runScript(("CREATE FUNCTION fault() RETURNS trigger LANGUAGE plpgsql AS $$ "
                             "BEGIN "
                + trigger
                + " RETURN NEW; END $$; CREATE TRIGGER fault BEFORE INSERT ON Statistic FOR "
                  "EACH ROW WHEN (pg_trigger_depth() = 0) EXECUTE FUNCTION fault()")
                                .toStdString());
        }
        // Taken after the resume point and the trigger are in place. Taken earlier, it would
        // differ from the state after the run through the test's own changes.
        const QStringList before = app.liveState();
        const test::ArchiveResult run = test::archive(app, day("26.06.2006"), day("28.06.2006"));
        QVERIFY(!run.outcome.replaced);
        // Only the beginning is compared, as the server's own message or the figures of the check
        // follow it.
        QVERIFY2(archiveFailureText(run.outcome).startsWith(failure),
            qPrintable(archiveFailureText(run.outcome)));
        QCOMPARE(run.outcome.backupFile, QString());
        QCOMPARE(run.log.last(),
            QStringLiteral(
                "Таблицы базы на сервере остались прежними, резервная схема не создана"));
        QCOMPARE(app.liveState(), before);
        QCOMPARE(app.backupSchemas(), QStringList());
    }

    // A stop at any of the run's safe points on a server rolls it all back.
    void serverStopAtAnySafePointLeavesTheLiveTablesAsTheyWere()
    {
        // First runs once to the end to count the questions about stopping, then once for each of
        // them with a stop at just that one. Both use the same fixture and period, so that the
        // count from the first run fits the others.
        const ArchivePeriod period { day("26.06.2006"), day("28.06.2006") };
        const QDate today(2006, 12, 21);
        int points = 0;
        {
            test::ServerArchiveFolder app(serverFixture(), 3);
            if (!app.isOpen())
                QSKIP("no test server: VIREL_TEST_POSTGRES is not set");
            // A point that is never reached makes this run a whole one, and asked() then gives the
            // number of points to try.
            StopAt never(std::numeric_limits<int>::max());
            ArchiveWork work(app.appFolder(), today, period, {});
            work.run(never);
            QVERIFY2(work.outcome().replaced, qPrintable(archiveFailureText(work.outcome())));
            points = never.asked();
        }
        // Without a lower bound the loop below could pass without having tried anything: if the
        // run no longer asked, points would be 0 and the loop body would not be entered.
        QVERIFY2(points >= 6, qPrintable(QString::number(points)));
        // The last value is included, so the stop at the final question is tried as well. Each
        // turn has a new fixture, since a store that an earlier turn had changed would spoil the
        // comparison.
        for (int point = 1; point <= points; ++point) {
            test::ServerArchiveFolder app(serverFixture(), 3);
            const QStringList before = app.liveState();
            StopAt stop(point);
            ArchiveWork work(app.appFolder(), today, period, {});
            // The stop leaves run() as an exception, yet the work object has its outcome filled in
            // by then. A caller can therefore catch JobStopped and still ask what became of the
            // run.
            QVERIFY_THROWS_EXCEPTION(JobStopped, work.run(stop));
            const QString at = QStringLiteral("stopped at %1 of %2").arg(point).arg(points);
            QVERIFY2(!work.outcome().replaced, qPrintable(at));
            QCOMPARE(archiveFailureText(work.outcome()),
                QStringLiteral("архивация остановлена до записи новых данных на сервер"));
            QVERIFY2(app.liveState() == before, qPrintable(at));
            QVERIFY2(app.backupSchemas().isEmpty(), qPrintable(at));
        }
    }

    // Another desktop's import holds the store's writer lock: the run says it waits, as
    // the import does, and a stop ends the wait with the live tables as they were.
    void serverWaitForAnotherWriterSaysSoAndStops()
    {
        test::ServerArchiveFolder app(serverFixture(), 3);
        if (!app.isOpen())
            QSKIP("no test server: VIREL_TEST_POSTGRES is not set");
        const QStringList before = app.liveState();
        // The other writer needs a connection of its own, as its transaction has to stand against
        // that of the run.
        Database other = app.connect();
        // Held through a pointer so that the transaction can be ended at a chosen moment, while
        // its connection lives on. An immediate transaction takes the writer lock when it begins,
        // before any write.
        auto otherWriter = std::make_unique<Transaction>(other, Transaction::Start::Immediate);
        // The stop depends on the waiting text and not on a count. The run can be ended this way
        // only if it really says that it waits for another writer.
        StopWhenTold control(otherWriterWaitText());
        ArchiveWork work(
            app.appFolder(), QDate(2006, 12, 21), { day("26.06.2006"), day("28.06.2006") }, {});
        QVERIFY_THROWS_EXCEPTION(JobStopped, work.run(control));
        QVERIFY(control.told());
        QCOMPARE(archiveFailureText(work.outcome()),
            QStringLiteral("архивация остановлена до записи новых данных на сервер"));
        // The lock is kept until the run has thrown, so the wait cannot have ended because the
        // other writer was done. It is let go before the live state is read again.
        otherWriter.reset();
        QCOMPARE(app.liveState(), before);
        QVERIFY(app.backupSchemas().isEmpty());
    }

    // A month wholly before the period is dropped from the live table as its partition,
    // which stays whole in the backup schema; a record in it whose date names no day is
    // kept, as in a file, in the partition of such records. A second run the same day
    // gets a backup of its own.
    void serverMonthBeforeThePeriodEndsInTheBackup()
    {
        const QString a = QStringLiteral("10.0.0.1");
        const QString web = QStringLiteral("64.0.0.1");
        // The 31st of April sorts among the texts of April but is no day of the calendar. May has
        // only a record of its last evening, which still belongs to a month wholly before the
        // period.
        test::ServerArchiveFolder app({ record("2006-04-10 12:00:00", a, web, 1, 1),
            record("2006-04-31 12:00:00", a, web, 2, 2),
            record("2006-05-31 23:00:00", a, web, 4, 4),
            record("2006-06-26 12:00:00", a, web, 8, 8),
            record("2006-07-01 12:00:00", a, web, 16, 16) });
        if (!app.isOpen())
            QSKIP("no test server: VIREL_TEST_POSTGRES is not set");
        const test::ArchiveResult run = test::archive(app, day("26.06.2006"), day("27.06.2006"));
        QVERIFY2(run.outcome.replaced, qPrintable(archiveFailureText(run.outcome)));
        Database store = app.connect();
        // April and May no longer have a partition in the live table. June has been rewritten with
        // its summary, and July lies after the period and stays.
        QCOMPARE(partitionMonths(store.serverConnection()), (QStringList { "2006-06", "2006-07" }));
        QCOMPARE(app.sortedRecords(),
            (QStringList { record("2006-04-31 12:00:00", a, web, 2, 2),
                summary("2006-06-26", a, web, 8, 8),
                record("2006-07-01 12:00:00", a, web, 16, 16) }));
        // The record of the impossible day has moved out of the April partition, which the run
        // drops, into the one for records that name no day.
        QCOMPARE(app.sortedRecords("Statistic_other"),
            QStringList { record("2006-04-31 12:00:00", a, web, 2, 2) });
        const std::string backup = '"' + run.outcome.backupFile.toStdString() + '"';
        // The backup has April as it was, so the record with the impossible day is now in both
        // places: here as part of the old month and in the live table as a kept record.
        QCOMPARE(app.sortedRecords(backup + ".statistic_2006_04"),
            (QStringList { record("2006-04-10 12:00:00", a, web, 1, 1),
                record("2006-04-31 12:00:00", a, web, 2, 2) }));
        QCOMPARE(app.sortedRecords(backup + ".statistic_2006_05"),
            QStringList { record("2006-05-31 23:00:00", a, web, 4, 4) });

        // The same date would give the same schema name, so the second run has to add _2. Its
        // period is another one, starting after the first run's summary of 26.06.2006.
        const test::ArchiveResult again = test::archive(app, day("01.07.2006"), day("02.07.2006"));
        QVERIFY2(again.outcome.replaced, qPrintable(archiveFailureText(again.outcome)));
        QCOMPARE(again.outcome.backupFile, run.outcome.backupFile + QStringLiteral("_2"));
        QCOMPARE(app.backupSchemas(),
            (QStringList { run.outcome.backupFile, again.outcome.backupFile }));
    }

    // The grouped query compares text without regard to ASCII letter case, and so must
    // the check that proves it, or a real database would never pass.
    void groupsIgnoreLetterCase()
    {
        // The first two records differ only in ASCII letter case, in the interface and in the
        // host, and have to become one summary of 1 + 2 = 3 and 10 + 20 = 30. The two Cyrillic
        // spellings stay apart with 4 and 8, so three rows remain.
        ArchiveFolder app({ record("2006-06-26 08:00:00", "Host.Example", "64.0.0.1", 1, 10, "LAN"),
            record("2006-06-26 09:00:00", "host.EXAMPLE", "64.0.0.1", 2, 20, "lan"),
            record("2006-06-26 10:00:00", "хост", "64.0.0.1", 4, 40),
            record("2006-06-26 11:00:00", "ХОСТ", "64.0.0.1", 8, 80) });
        const test::ArchiveResult run = test::archive(app, day("26.06.2006"), day("27.06.2006"));
        QVERIFY2(run.outcome.replaced, qPrintable(archiveFailureText(run.outcome)));
        Database database = Database::open(app.databaseFile());
        // lower() keeps the test from depending on which spelling the summary takes. Ordering by
        // origsent fixes the rows as 3, 4 and 8, so each can be addressed by its number.
        const ResultSet rows = ResultSet::query(database,
            "SELECT lower(connrecvif), lower(connsrcip), origsent, termsent FROM Statistic "
            "ORDER BY origsent");
        QCOMPARE(rows.rowCount(), 3);
        QCOMPARE(rows.value(0, 1).toString(), QStringLiteral("host.example"));
        QCOMPARE(rows.value(0, 2).toLongLong(), 3);
        QCOMPARE(rows.value(0, 3).toLongLong(), 30);
        // Beyond ASCII, letter case tells groups apart, as in SQLite's NOCASE.
        QCOMPARE(rows.value(1, 2).toLongLong(), 4);
        QCOMPARE(rows.value(2, 2).toLongLong(), 8);
    }

    // On a server the groups fold letter case as in a file, and a group spelt several
    // ways takes the spelling of its first record by date, as in a file.
    void serverGroupsIgnoreLetterCase()
    {
        // The later record is put first in the list, so that taking the spelling by order of
        // insertion would give Host.Example and fail. B and b have the same time; there the one
        // given first, B, is expected.
        const QStringList records { record("2006-06-26 09:00:00", "Host.Example", "64.0.0.1", 2, 20,
                                        "LAN"),
            record("2006-06-26 08:00:00", "host.EXAMPLE", "64.0.0.1", 1, 10, "lan"),
            record("2006-06-26 10:00:00", "хост", "64.0.0.1", 4, 40),
            record("2006-06-26 11:00:00", "ХОСТ", "64.0.0.1", 8, 80),
            record("2006-06-27 11:00:00", "B", "64.0.0.1", 1, 1),
            record("2006-06-27 11:00:00", "b", "64.0.0.1", 1, 1) };
        test::ServerArchiveFolder app(records);
        if (!app.isOpen())
            QSKIP("no test server: VIREL_TEST_POSTGRES is not set");
        const test::ArchiveResult run = test::archive(app, day("26.06.2006"), day("28.06.2006"));
        QVERIFY2(run.outcome.replaced, qPrintable(archiveFailureText(run.outcome)));
        // Listed in sorted order, in which the upper-case Cyrillic letters come before the
        // lower-case ones. The group of 26.06.2006 takes host.EXAMPLE and lan from the record of
        // 08:00, the earlier of the two.
        const QStringList expected { summary(
                                         "2006-06-26", "host.EXAMPLE", "64.0.0.1", 3, 30, "lan"),
            summary("2006-06-26", "ХОСТ", "64.0.0.1", 8, 80),
            summary("2006-06-26", "хост", "64.0.0.1", 4, 40),
            summary("2006-06-27", "B", "64.0.0.1", 2, 2) };
        QCOMPARE(app.sortedRecords(), expected);
        // The same records go through a file database and are compared with the same list. A
        // difference between the two kinds of store then fails on the side that strayed.
        ArchiveFolder file(records);
        QVERIFY(test::archive(file, day("26.06.2006"), day("28.06.2006")).outcome.replaced);
        QStringList fromFile = test::storedRecords(file.databaseFile());
        fromFile.sort();
        QCOMPARE(fromFile, expected);
    }

    // A progress entry comes with each sixth pair and names the number before it: the sixth pair
    // logs 5 and the twelfth logs 11. Five pairs therefore log nothing, and thirteen log 5 and 11.
    // The rows lie on both sides of the first of these steps.
    void copiesThePairs_data()
    {
        QTest::addColumn<int>("pairs");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("no pair") << 0 << QStringList();
        QTest::newRow("five pairs") << 5 << QStringList();
        QTest::newRow("six pairs") << 6 << QStringList { "Перенесено 5" };
        QTest::newRow("seven pairs") << 7 << QStringList { "Перенесено 5" };
        QTest::newRow("thirteen pairs") << 13 << QStringList { "Перенесено 5", "Перенесено 11" };
        // More than one page of the old table.
        QStringList many;
        // Gives 5, 11, 17 and so on up to 1199, which makes 200 entries for 1200 pairs. A counter
        // that started again with each page of the old table would break this sequence.
        for (int i = 5; i < 1200; i += 6)
            many << QStringLiteral("Перенесено %1").arg(i);
        QTest::newRow("1200 pairs") << 1200 << many;
    }

    void copiesThePairs()
    {
        QFETCH(int, pairs);
        QFETCH(QStringList, entries);
        ArchiveFolder app({ record("2006-06-26 12:00:00", "10.0.0.1", "64.0.0.1", 1, 1) }, pairs);
        const QStringList before = test::storedPairs(app.databaseFile());
        const test::ArchiveResult run = test::archive(app, day("26.06.2006"), day("27.06.2006"));
        QVERIFY2(run.outcome.replaced, qPrintable(archiveFailureText(run.outcome)));
        QCOMPARE(withoutCheck(run.log),
            logOfRun(kBackup, { "Дата: 26.06.2006", "Внос данных за 26.06.2006" }, entries));
        QCOMPARE(test::storedPairs(app.databaseFile()), before);
        // Shows that the fixture really made as many pairs as the row asked for. Otherwise two
        // equal but shorter lists would pass the comparison before it.
        QCOMPARE(before.size(), pairs);
    }

    void carriesTheResumePoint_data()
    {
        // The second row matters as much as the first: with no point in the old database the new
        // one must not have one either, or the next import would look for a line that was never
        // read.
        QTest::addColumn<bool>("stored");
        QTest::newRow("a point stored by an import") << true;
        QTest::newRow("no import yet") << false;
    }

    void carriesTheResumePoint()
    {
        QFETCH(bool, stored);
        ArchiveFolder app({ record("2006-06-26 12:00:00", "10.0.0.1", "64.0.0.1", 1, 1) });
        // Where the line stands in the log, and which file the log was, go with it.
        const ResumePoint point { QByteArray("last line \xcf\xf0\0 read", 19),
            QByteArray("the line before"), { 5'000'000'123, 5'000'000'200, 8'123'456'789 } };
        // The point has bytes beyond ASCII and a NUL within the line, so treating it as text or as
        // a C string would cut or change it. Its numbers, such as 5,000,000,123, are larger than
        // 32 bits can hold, which shows up a column or variable that is too narrow.
        if (stored) {
            Database base = Database::open(app.databaseFile());
            storeResumePoint(base, point);
        }
        const test::ArchiveResult run = test::archive(app, day("26.06.2006"), day("27.06.2006"));
        QVERIFY2(run.outcome.replaced, qPrintable(archiveFailureText(run.outcome)));
        Database archived = Database::open(app.databaseFile());
        QCOMPARE(readResumePoint(archived), stored ? std::optional(point) : std::nullopt);
    }

    void secondRunOnTheSameDayKeepsBothBackups()
    {
        // Three runs on one date with different periods. The first summarises the 26th, the second
        // reads that summary again and adds the 27th, and the third has no day in its period yet
        // still makes a backup and replaces the database.
        ArchiveFolder app({ record("2006-06-26 12:00:00", "10.0.0.1", "64.0.0.1", 1, 1),
            record("2006-06-27 12:00:00", "10.0.0.1", "64.0.0.1", 2, 2),
            record("2006-06-28 12:00:00", "10.0.0.1", "64.0.0.1", 4, 4) });
        const QStringList original = test::storedRecords(app.databaseFile());

        const test::ArchiveResult first = test::archive(app, day("26.06.2006"), day("27.06.2006"));
        QVERIFY2(first.outcome.replaced, qPrintable(archiveFailureText(first.outcome)));
        // This state between the first and the second run is what the second backup has to hold.
        // The first backup is compared with the records from before any run.
        const QStringList afterFirst = test::storedRecords(app.databaseFile());
        const test::ArchiveResult second = test::archive(app, day("26.06.2006"), day("28.06.2006"));
        QVERIFY2(second.outcome.replaced, qPrintable(archiveFailureText(second.outcome)));
        // With equal dates nothing is summed, so the records after this run are those the second
        // one left. It shows that an empty period gets its own backup name too.
        const test::ArchiveResult third = test::archive(app, day("26.06.2006"), day("26.06.2006"));
        QVERIFY2(third.outcome.replaced, qPrintable(archiveFailureText(third.outcome)));

        // Entry 0 is about cutting dependencies, so entry 1 is the first to name the backup. It
        // has to give the name really used, with its number.
        QCOMPARE(second.log[1], QStringLiteral("Резервное копирование базы в 21.12.2006_2.mdb"));
        QCOMPARE(third.log[1], QStringLiteral("Резервное копирование базы в 21.12.2006_3.mdb"));
        QCOMPARE(test::storedRecords(app.folder.file(kBackup)), original);
        QCOMPARE(
            test::storedRecords(app.folder.file(QStringLiteral("21.12.2006_2.mdb"))), afterFirst);
        QCOMPARE(app.otherFiles(),
            (QStringList {
                kBackup, QStringLiteral("21.12.2006_2.mdb"), QStringLiteral("21.12.2006_3.mdb") }));
        QCOMPARE(test::storedRecords(app.databaseFile()),
            (QStringList { summary("2006-06-26", "10.0.0.1", "64.0.0.1", 1, 1),
                summary("2006-06-27", "10.0.0.1", "64.0.0.1", 2, 2),
                record("2006-06-28 12:00:00", "10.0.0.1", "64.0.0.1", 4, 4) }));
    }

    // What a run that died left: its backup goes only when it is base.mdb byte for byte,
    // a second copy of it; a backup of a base.mdb that has changed since is kept.
    void deadRunFilesAreRemoved_data()
    {
        // The first column chooses how the folder is prepared in the test below: same, changed or
        // none. The second lists the backups expected after the next run, the dead run's and its
        // own, and the third what the Log says about the old one.
        QTest::addColumn<QString>("backup");
        QTest::addColumn<QStringList>("backups");
        QTest::addColumn<QString>("said");
        QTest::newRow("its backup is base.mdb as it still is")
            << "same" << QStringList { kBackup }
            << "Удалена резервная база 20.12.2006.mdb прерванной архивации: она совпадала с "
               "base.mdb";
        QTest::newRow("base.mdb has changed since its backup")
            << "changed" << QStringList { "20.12.2006.mdb", kBackup }
            << "Резервная база 20.12.2006.mdb прерванной архивации оставлена: base.mdb с тех пор "
               "изменилась";
        // The note names a backup that does not exist. The next run has to accept that and say
        // nothing, so the last column is empty.
        QTest::newRow("it died before its backup was named")
            << "none" << QStringList { kBackup } << QString();
    }

    void deadRunFilesAreRemoved()
    {
        QFETCH(QString, backup);
        QFETCH(QStringList, backups);
        QFETCH(QString, said);
        ArchiveFolder app({ record("2006-06-26 12:00:00", "10.0.0.1", "64.0.0.1", 1, 1) });
        QByteArray bytes = app.folder.read(QStringLiteral("base.mdb"));
        // Flipping one bit in the middle leaves size and name as they were. Only a comparison of
        // the contents can tell this copy from base.mdb, and such a copy may be the sole place
        // where older data is left.
        if (backup == QLatin1String("changed"))
            bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 1);
        if (backup != QLatin1String("none"))
            app.folder.write(QStringLiteral("20.12.2006.mdb"), bytes);
        // This note is how the next run learns which backup belonged to the run that died. Without
        // it the file would look like any finished backup and could not be judged.
        app.folder.write(QStringLiteral("base.mdb.archive-run"), "20.12.2006.mdb");
        // Stands for each stage a run can die in: the new database, its journal and super-journal,
        // the unfinished backup copy, and the note while it was being written. Names with -mj and
        // hex digits are how SQLite names super-journals.
        for (const char* left :
            { "base.mdb.archiving", "base.mdb.archiving-journal", "base.mdb.archiving-mj4F3A2B1C",
                "base.mdb.backing-up", "base.mdb.archive-run.Xy12Ab" })
            app.folder.write(QString::fromLatin1(left), "left by a dead run");

        const test::ArchiveResult run = test::archive(app, day("26.06.2006"), day("27.06.2006"));
        QVERIFY2(run.outcome.replaced, qPrintable(archiveFailureText(run.outcome)));
        QCOMPARE(app.otherFiles(), backups);
        // With nothing to tell about an old backup, entry 1 is already the one about the new
        // backup. Otherwise the message about the old one comes first.
        if (said.isEmpty())
            QVERIFY(run.log[1].startsWith(QStringLiteral("Резервное копирование базы в ")));
        else
            QCOMPARE(run.log[1], said);
    }

    // The next run tells a dead run's backup for a second copy of base.mdb also while a
    // report reads base.mdb: the reader keeps the log from being emptied, not the file
    // from holding the whole database.
    void deadRunBackupIsToldWhileAReportReads()
    {
        ArchiveFolder app({ record("2006-06-26 12:00:00", "10.0.0.1", "64.0.0.1", 1, 1) });
        // The copy is made before anything is written through a connection, so it equals the
        // database file itself and not the pages that go to the log afterwards.
        app.folder.write(
            QStringLiteral("20.12.2006.mdb"), app.folder.read(QStringLiteral("base.mdb")));
        app.folder.write(QStringLiteral("base.mdb.archive-run"), "20.12.2006.mdb");
        // A write that changes nothing the records say leaves its pages in the log, and
        // a reader that began after it keeps the log from being emptied.
        Database writer = Database::open(app.databaseFile());
        writer.runScript("PRAGMA user_version = 2");
        // A plain BEGIN reads nothing yet; the SELECT is what starts the read and fixes the state
        // it sees. With the reader still open, closing the writer is not the last close, so SQLite
        // does not remove the log then.
        Database reader = Database::open(app.databaseFile());
        reader.runScript("BEGIN; SELECT count(*) FROM Statistic;");
        writer.close();
        test::FixedClock clock(test::kArchiveMoment);
        QStringList log;
        ArchiveRun::Hooks hooks;
        // The reader is done before the run would rename its new database over base.mdb.
        hooks.log = [&](const ArchiveEntry& logged) {
            const QString entry = archiveEntryText(logged);
            log << entry;
            // The second entry is log[1], the verdict on the old backup that is compared below. By
            // then the reader has done its part. If it stayed open, the run would refuse to put
            // the new database in place, as readerKeepingTheDatabaseOpenStopsTheReplacement shows.
            if (log.size() == 2)
                reader.close();
        };
        const ArchiveOutcome outcome
            = runArchive(app.appFolder(), clock, { day("26.06.2006"), day("27.06.2006") }, hooks);
        QVERIFY2(outcome.replaced, qPrintable(archiveFailureText(outcome)));
        QCOMPARE(log[1],
            QStringLiteral("Удалена резервная база 20.12.2006.mdb прерванной архивации: она "
                           "совпадала с base.mdb"));
        QCOMPARE(app.otherFiles(), QStringList { kBackup });
    }

    // A run writes only its new database: with the backup a writer in the same
    // transaction too, the commit needs a super-journal, which a kill leaves behind.
    void runNeverWritesTheBackup()
    {
        ArchiveFolder app({ record("2006-06-26 12:00:00", "10.0.0.1", "64.0.0.1", 1, 1),
            record("2006-06-27 12:00:00", "10.0.0.1", "64.0.0.1", 2, 2) });
        test::FixedClock clock(test::kArchiveMoment);
        // Stays empty if the entry the hook waits for never comes. The comparison with yes at the
        // end therefore also proves that the attempt was made.
        QString writable;
        ArchiveRun::Hooks hooks;
        hooks.log = [&](const ArchiveEntry& logged) {
            const QString entry = archiveEntryText(logged);
            // At this entry the days have been summarised and the copy of the kept records is
            // about to start, so the run is in the middle of writing its new database.
            if (entry != QStringLiteral("Перенос данных после периода архивации"))
                return;
            Database backup = Database::open(app.folder.file(kBackup),
                Database::OpenMode::ExistingFile, Database::Journal::Rollback);
            // The hook is called from within the run on the same thread. A lock held by the run
            // could not be given back while this waits, so waiting would only cost time; with 0
            // the attempt fails at once.
            sqlite3_busy_timeout(backup.handle(), 0);
            try {
                // BEGIN IMMEDIATE asks for the write lock without changing anything, and SQLite
                // refuses it while another connection holds it. The ROLLBACK returns the lock, so
                // the run goes on undisturbed.
                backup.runScript("BEGIN IMMEDIATE; ROLLBACK;");
                writable = QStringLiteral("yes");
            } catch (const std::exception& error) {
                // The error text is kept instead of a plain no, so a failing comparison shows why
                // the backup could not be locked.
                writable = QString::fromUtf8(error.what());
            }
        };
        const ArchiveOutcome outcome
            = runArchive(app.appFolder(), clock, { day("26.06.2006"), day("27.06.2006") }, hooks);
        QVERIFY2(outcome.replaced, qPrintable(archiveFailureText(outcome)));
        QCOMPARE(writable, QStringLiteral("yes"));
    }

    // The count a terminal's progress line shows: each day of the period once, in order.
    void tellsEachDayDone()
    {
        // Only one of the three days has a record. The 25th and 27th count all the same, and the
        // 28th, the end, does not, which gives the total of 3.
        ArchiveFolder app({ record("2006-06-26 12:00:00", "10.0.0.1", "64.0.0.1", 1, 1) });
        test::FixedClock clock(test::kArchiveMoment);
        QStringList told;
        ArchiveRun::Hooks hooks;
        hooks.progress = [&told](const QString& text) { told << text; };
        const ArchiveOutcome outcome
            = runArchive(app.appFolder(), clock, { day("25.06.2006"), day("28.06.2006") }, hooks);
        QVERIFY2(outcome.replaced, qPrintable(archiveFailureText(outcome)));
        const QStringList expected { QStringLiteral("Обработано дней 1 из 3"),
            QStringLiteral("Обработано дней 2 из 3"), QStringLiteral("Обработано дней 3 из 3") };
        QCOMPARE(told, expected);
    }

    void failureLeavesTheWorkingDatabaseAsItWas_data()
    {
        // The first column is a keyword the test below turns into a fault, so a new row needs a
        // branch there. The second is the beginning of the failure text. The third lists what
        // still lies beside base.mdb afterwards.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("said");
        QTest::addColumn<QStringList>("leftOver");

        // What is left over here is the directory the test itself put in the way, not a file of
        // the run. The same holds for the next row.
        QTest::newRow("the backup cannot be written")
            << "backup"
            << "резервная копия 21.12.2006.mdb не сделана" << QStringList { "base.mdb.backing-up" };
        QTest::newRow("the new database's file cannot be written")
            << "new file"
            << "новая база base.mdb.archiving не создана" << QStringList { "base.mdb.archiving" };
        QTest::newRow("the template is no database")
            << "template"
            << "новая база base.mdb.archiving не создана" << QStringList();
        // The refused address first appears on the 27th. The 26th has been written by then, so the
        // new database is already partly filled when the run gives up and has to remove it.
        QTest::newRow("an insert fails on a day of the period")
            << "summary"
            << "перенос данных за 27.06.2006 не выполнен: injected failure" << QStringList();
        QTest::newRow("an insert fails after the period")
            << "after"
            << "перенос данных после периода архивации не выполнен: injected failure"
            << QStringList();
        QTest::newRow("an insert fails among the pairs")
            << "pair"
            << "перенос имен IP адресов не выполнен: injected failure" << QStringList();
        // The backup is copied before it is opened, and opening it is what finds the version. The
        // finished copy then has to be taken away again, as nothing was replaced.
        QTest::newRow("the database was written by a newer version")
            << "newer"
            << "резервная база 21.12.2006.mdb не открылась" << QStringList();
    }

    void failureLeavesTheWorkingDatabaseAsItWas()
    {
        QFETCH(QString, fault);
        QFETCH(QString, said);
        QFETCH(QStringList, leftOver);

        ArchiveFolder app({ record("2006-06-26 12:00:00", "10.0.0.1", "64.0.0.1", 1, 1),
                              record("2006-06-27 12:00:00", "10.6.6.6", "64.0.0.1", 2, 2),
                              record("2006-06-28 12:00:00", "10.6.6.6", "64.0.0.1", 4, 4) },
            8);
        // A directory with another one inside can be neither opened for writing nor deleted as a
        // file. This blocks the name whatever rights the test runs with, which taking away
        // permissions would not do.
        const auto occupy = [&app](const QString& name) {
            QDir(app.folder.path()).mkpath(name + QStringLiteral("/inside"));
        };
        // The triggers go into the template, since the new database is built from it; base.mdb
        // itself stays free of them. Only the fault of the newer version changes base.mdb.
        if (fault == QLatin1String("backup"))
            occupy(QStringLiteral("base.mdb.backing-up"));
        else if (fault == QLatin1String("new file"))
            occupy(QStringLiteral("base.mdb.archiving"));
        else if (fault == QLatin1String("template"))
            app.folder.write(QStringLiteral("empty.mdb"), QByteArray(4096, 'x'));
        else if (fault == QLatin1String("summary"))
            app.changeTemplate(
                "CREATE TRIGGER fail BEFORE INSERT ON Statistic WHEN NEW.conn = 'Arc' "
                "AND NEW.connsrcip = '10.6.6.6' BEGIN SELECT RAISE(ABORT, "
                "'injected failure'); END;");
        else if (fault == QLatin1String("after"))
            app.changeTemplate("CREATE TRIGGER fail BEFORE INSERT ON Statistic WHEN NEW.conn <> "
                               "'Arc' BEGIN SELECT RAISE(ABORT, 'injected failure'); END;");
        else if (fault == QLatin1String("pair"))
            app.changeTemplate("CREATE TRIGGER fail BEFORE INSERT ON IPandDomain WHEN NEW.RealIP = "
                               "'10.1.0.6' BEGIN SELECT RAISE(ABORT, 'injected failure'); END;");
        else if (fault == QLatin1String("newer"))
            Database::open(app.databaseFile()).runScript("PRAGMA user_version = 99");
        // Read after the fault has been set up, because the version fault writes to base.mdb. The
        // comparison afterwards is byte for byte.
        const QByteArray before = app.folder.read(QStringLiteral("base.mdb"));

        const test::ArchiveResult run = test::archive(app, day("26.06.2006"), day("28.06.2006"));
        QVERIFY(!run.outcome.replaced);
        QVERIFY2(archiveFailureText(run.outcome).startsWith(said),
            qPrintable(archiveFailureText(run.outcome)));
        QVERIFY(app.folder.read(QStringLiteral("base.mdb")) == before);
        QCOMPARE(app.otherFiles(), leftOver);
        QCOMPARE(run.outcome.backupFile, QString());
        // The last two entries are fixed: the reason for the failure and then the assurance that
        // base.mdb is unchanged. What comes before them depends on how far the run got.
        QCOMPARE(run.log.mid(run.log.size() - 2),
            (QStringList {
                QStringLiteral("Архивация не выполнена: ") + archiveFailureText(run.outcome),
                QStringLiteral("База base.mdb осталась прежней") }));
        // The database is let go once in a failed run too, as each of these faults strikes only
        // after that step.
        QCOMPARE(run.releases, 1);

        // Once the fault is gone, the next run goes through.
        for (const QString& name : leftOver)
            QDir(app.folder.file(name)).removeRecursively();
        // In this case the template is no database, so it cannot be opened to drop a trigger and
        // is removed instead. The run after it is expected to manage without it.
        if (fault == QLatin1String("template"))
            QFile::remove(app.templateFile());
        else
            app.changeTemplate("DROP TRIGGER IF EXISTS fail");
        // 99 stands for a version this program does not know. It has to be set back to 2, or the
        // next run would be refused for the same reason.
        if (fault == QLatin1String("newer"))
            Database::open(app.databaseFile()).runScript("PRAGMA user_version = 2");
        const test::ArchiveResult again = test::archive(app, day("26.06.2006"), day("28.06.2006"));
        QVERIFY2(again.outcome.replaced, qPrintable(archiveFailureText(again.outcome)));
        QCOMPARE(test::storedPairs(app.databaseFile()).size(), 8);
    }

    // Another program writing base.mdb during the run leaves its journal beside it; a
    // new file renamed over base.mdb then would get that journal played into it.
    void workingDatabaseWrittenMeanwhileIsNotReplaced()
    {
        ArchiveFolder app({ record("2006-06-26 12:00:00", "10.0.0.1", "64.0.0.1", 1, 1) });
        const QByteArray before = app.folder.read(QStringLiteral("base.mdb"));
        test::FixedClock clock(test::kArchiveMoment);
        ArchiveRun::Hooks hooks;
        // The entry comes after the backup has been made and before the new database is finished.
        // The journal thus appears while the run is at work, too late for anything it looked at
        // when it began.
        hooks.log = [&app](const ArchiveEntry& logged) {
            const QString entry = archiveEntryText(logged);
            if (entry == QStringLiteral("Перенос данных"))
                app.folder.write(QStringLiteral("base.mdb-journal"), "a writer's journal");
        };
        const ArchiveOutcome outcome
            = runArchive(app.appFolder(), clock, { day("26.06.2006"), day("27.06.2006") }, hooks);
        QVERIFY(!outcome.replaced);
        QVERIFY2(archiveFailureText(outcome).startsWith(
                     QStringLiteral("новая база не поставлена на место base.mdb: ")),
            qPrintable(archiveFailureText(outcome)));
        QVERIFY(app.folder.read(QStringLiteral("base.mdb")) == before);
        // The journal belongs to the other program and has to stay. The run's own backup is gone,
        // since without a replacement it would be a needless copy.
        QCOMPARE(app.otherFiles(), QStringList { "base.mdb-journal" });
    }

    // A run killed as SQLite had just made base.mdb's journal, before it wrote anything
    // to it, leaves a journal that SQLite itself ignores (it is not hot); it must not
    // keep every later run from putting its new database in place.
    void journalLeftEmptyByADeadRunIsRemoved_data()
    {
        // SQLite takes a journal for hot only if it begins with a written header. A file of no
        // bytes and one whose header is still zero both hold nothing to play back, so removing
        // them loses nothing.
        QTest::addColumn<QByteArray>("journal");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("its header not yet written") << QByteArray(512, '\0');
    }

    void journalLeftEmptyByADeadRunIsRemoved()
    {
        QFETCH(QByteArray, journal);
        ArchiveFolder app({ record("2006-06-26 12:00:00", "10.0.0.1", "64.0.0.1", 1, 1) });
        // The journal is there before the run begins, unlike in
        // workingDatabaseWrittenMeanwhileIsNotReplaced, where a journal with contents appears
        // during the run and stops the replacement.
        app.folder.write(QStringLiteral("base.mdb-journal"), journal);
        const test::ArchiveResult run = test::archive(app, day("26.06.2006"), day("27.06.2006"));
        QVERIFY2(run.outcome.replaced, qPrintable(archiveFailureText(run.outcome)));
        QCOMPARE(app.otherFiles(), QStringList { kBackup });
        QCOMPARE(test::integrityOf(app.databaseFile()), QStringLiteral("ok"));
    }

    // A connection of another program (a report reading) keeps base.mdb open across the
    // run. Renaming the new file over the old one under it would leave that reader on a
    // log whose name the new file takes over: the run waits for it, then leaves
    // base.mdb as it was, and the reader reads on unharmed. Once the reader is gone,
    // nothing of either is left beside base.mdb and a run goes through.
    void readerKeepingTheDatabaseOpenStopsTheReplacement()
    {
        // Follows one reader through a refused run: inside its transaction, after its end and
        // after its connection has closed. Then the same run is tried again and has to succeed.
        const QStringList records { record("2006-06-26 12:00:00", "10.0.0.1", "64.0.0.1", 1, 1),
            record("2006-06-28 12:00:00", "10.0.0.2", "64.0.0.1", 2, 2) };
        ArchiveFolder app(records);
        {
            Database reader = Database::open(app.databaseFile());
            reader.runScript("BEGIN");
            // Resets the statement before returning, so that between two counts the transaction
            // alone keeps the read open. A query without a row gives -1, which cannot be taken for
            // a count.
            const auto count = [&reader] {
                Statement rows = reader.prepare("SELECT count(*) FROM Statistic");
                const qint64 n = rows.step() ? rows.int64At(0) : -1;
                rows.reset();
                return n;
            };
            QCOMPARE(count(), 2);
            const test::ArchiveResult run
                = test::archive(app, day("26.06.2006"), day("27.06.2006"));
            QVERIFY(!run.outcome.replaced);
            QVERIFY2(
                archiveFailureText(run.outcome)
                    .startsWith(QStringLiteral("новая база не поставлена на место base.mdb: ")),
                qPrintable(archiveFailureText(run.outcome)));
            // Still within the transaction that began before the run, so the reader has to see the
            // same two records.
            QCOMPARE(count(), 2);
            // Ending the transaction makes the next count a new read of the file. It again gives
            // 2, and the integrity check on the same connection shows that the file under it is
            // whole.
            reader.runScript("COMMIT");
            QCOMPARE(count(), 2);
            Statement integrity = reader.prepare("PRAGMA integrity_check");
            QVERIFY(integrity.step());
            QCOMPARE(integrity.textAt(0), QStringLiteral("ok"));
        }
        // The reader was the last connection, and closing it lets SQLite remove its log files.
        // Neither these nor any file of the refused run may be left.
        QCOMPARE(app.otherFiles(), QStringList());
        QCOMPARE(test::storedRecords(app.databaseFile()), records);

        const test::ArchiveResult again = test::archive(app, day("26.06.2006"), day("27.06.2006"));
        QVERIFY2(again.outcome.replaced, qPrintable(archiveFailureText(again.outcome)));
        QCOMPARE(test::storedRecords(app.databaseFile()).size(), 2);
        QCOMPARE(app.otherFiles(), QStringList { kBackup });
    }

    // The new database is made to differ from the old records, each time in another way,
    // through triggers in the template it is built from.
    void checkRefusesADatabaseThatDisagrees_data()
    {
        // Each trigger is put into the template and works while the run fills its new database.
        // The inserts succeed, so nothing but the check can find the damage. The second column is
        // the whole text after the common beginning, compared in full.
        QTest::addColumn<QString>("tampering");
        QTest::addColumn<QString>("said");

        QTest::newRow("a summary's sum")
            << "CREATE TRIGGER tamper AFTER INSERT ON Statistic WHEN NEW.conn = 'Arc' AND "
               "NEW.connsrcip = '10.0.0.7' BEGIN UPDATE Statistic SET origsent = origsent + 1 "
               "WHERE id = NEW.id; END;"
            << "за 27.06.2006 не сходятся суммы группы lan 10.0.0.7 → wan 64.0.0.1: в резервной "
               "базе origsent 300, termsent 30, в новой origsent 301, termsent 30";
        // The second row has 0 bytes, so the sums of the group still agree and only the double
        // entry is wrong. SQLite does not fire a trigger again from within itself unless told to,
        // so there is one extra row and not an endless chain.
        QTest::newRow("a summary written twice")
            << "CREATE TRIGGER tamper AFTER INSERT ON Statistic WHEN NEW.conn = 'Arc' AND "
               "NEW.connsrcip = '10.0.0.7' BEGIN INSERT INTO Statistic (date, conn, connipproto, "
               "connrecvif, connsrcip, connsrcport, conndestif, conndestip, conndestport, "
               "origsent, termsent, rule) VALUES (NEW.date, 'Arc', 'Arc', 'lan', '10.0.0.7', 0, "
               "'wan', '64.0.0.1', 0, 0, 0, 'Arc'); END;"
            << "за 27.06.2006 группа lan 10.0.0.7 → wan 64.0.0.1 записана дважды";
        QTest::newRow("a summary missing")
            << "CREATE TRIGGER tamper AFTER INSERT ON Statistic WHEN NEW.conn = 'Arc' AND "
               "NEW.connsrcip = '10.0.0.7' BEGIN DELETE FROM Statistic WHERE id = NEW.id; END;"
            << "за 27.06.2006 в новой базе нет итога группы lan 10.0.0.7 → wan 64.0.0.1";
        // Only the rule column is changed; group and sums are right. The check has to look at the
        // marks too, since they are what tells a summary from a single record.
        QTest::newRow("a summary not marked")
            << "CREATE TRIGGER tamper AFTER INSERT ON Statistic WHEN NEW.conn = 'Arc' AND "
               "NEW.connsrcip = '10.0.0.7' BEGIN UPDATE Statistic SET rule = 'LAN' WHERE id = "
               "NEW.id; END;"
            << "за 27.06.2006 запись группы lan 10.0.0.7 → wan 64.0.0.1 не помечена как итог дня";
        // Changing the destination makes two faults at once, a group missing and a group too many.
        // The expected text shows that the one too many is what gets reported.
        QTest::newRow("a summary of a group the day does not have")
            << "CREATE TRIGGER tamper AFTER INSERT ON Statistic WHEN NEW.conn = 'Arc' AND "
               "NEW.connsrcip = '10.0.0.7' BEGIN UPDATE Statistic SET conndestip = '64.0.0.2' "
               "WHERE id = NEW.id; END;"
            << "за 27.06.2006 в новой базе лишняя запись группы lan 10.0.0.7 → wan 64.0.0.2";
        QTest::newRow("a record after the period lost")
            << "CREATE TRIGGER tamper AFTER INSERT ON Statistic WHEN NEW.conn = 'open' AND "
               "NEW.connsrcip = '10.0.0.7' BEGIN DELETE FROM Statistic WHERE id = NEW.id; END;"
            << "записи с 28.06.2006 и без даты: в резервной базе 2 (origsent 9, termsent 9), в "
               "новой 1 (origsent 5, termsent 5)";
        // Only one column is falsified: termsent goes from 9 to 5 while the number of records and
        // origsent stay right. Comparing the count or one of the sums alone would miss it.
        QTest::newRow("a byte count after the period changed")
            << "CREATE TRIGGER tamper AFTER INSERT ON Statistic WHEN NEW.conn = 'open' AND "
               "NEW.connsrcip = '10.0.0.7' BEGIN UPDATE Statistic SET termsent = 0 WHERE id = "
               "NEW.id; END;"
            << "записи с 28.06.2006 и без даты: в резервной базе 2 (origsent 9, termsent 9), в "
               "новой 2 (origsent 9, termsent 5)";
        // The added record lies before the period, so it belongs to no day that is checked and not
        // to the kept ones either. Only the total gives it away: 3 summaries and 2 kept records
        // make 5, and the new database has 6.
        QTest::newRow("a record nobody asked for")
            << "CREATE TRIGGER tamper AFTER INSERT ON IPandDomain WHEN NEW.id = 1 BEGIN INSERT "
               "INTO Statistic (date) VALUES ('2006-06-01 00:00:00'); END;"
            << "в новой базе 6 записей, а итогов и перенесенных записей 5";
        // The number of pairs and the bytes of the addresses stay the same. Each of the three
        // names is one byte longer, so 48 becomes 51.
        QTest::newRow("a pair changed")
            << "CREATE TRIGGER tamper AFTER INSERT ON IPandDomain BEGIN UPDATE IPandDomain SET "
               "DomainName = DomainName || 'x' WHERE id = NEW.id; END;"
            << "имена IP: в резервной базе 3 (24 и 48 байт), в новой 3 (24 и 51 байт)";
        QTest::newRow("a day summary of the new base")
            << "CREATE TRIGGER tamper AFTER INSERT ON SourceDay WHEN NEW.address = '10.0.0.7' "
               "BEGIN UPDATE SourceDay SET termsent = termsent + 1 WHERE day = NEW.day AND "
               "address = NEW.address; END;"
            << "сводки по дням новой базы расходятся с ее записями за 27.06.2006, 29.06.2006";
        QTest::newRow("the resume point changed")
            << "CREATE TRIGGER tamper AFTER INSERT ON ResumePoint BEGIN UPDATE ResumePoint SET "
               "previousLine = 'x'; END;"
            << "точка продолжения импорта не перенесена";
        // The text of the line is right and only its offset is off by one. The check therefore has
        // to compare the place in the log as well as the lines.
        QTest::newRow("the resume point's place in the log changed")
            << "CREATE TRIGGER tamper AFTER INSERT ON ResumePoint BEGIN UPDATE ResumePoint SET "
               "lineOffset = lineOffset + 1; END;"
            << "точка продолжения импорта не перенесена";
    }

    void checkRefusesADatabaseThatDisagrees()
    {
        QFETCH(QString, tampering);
        QFETCH(QString, said);
        ArchiveFolder app({ record("2006-06-26 12:00:00", "10.0.0.1", "64.0.0.1", 1, 1),
                              record("2006-06-27 08:00:00", "10.0.0.1", "64.0.0.1", 2, 2),
                              record("2006-06-27 09:00:00", "10.0.0.7", "64.0.0.1", 100, 10),
                              record("2006-06-27 10:00:00", "10.0.0.7", "64.0.0.1", 200, 20),
                              record("2006-06-28 12:00:00", "10.0.0.1", "64.0.0.1", 5, 5),
                              record("2006-06-29 12:00:00", "10.0.0.7", "64.0.0.1", 4, 4) },
            3);
        {
            // The triggers on ResumePoint fire only when a point is carried over, so the old
            // database needs one. The block closes the connection before the bytes of the file are
            // read below.
            Database base = Database::open(app.databaseFile());
            storeResumePoint(base, { "resume line", "previous line", {} });
        }
        app.changeTemplate(tampering.toUtf8().constData());
        const QByteArray before = app.folder.read(QStringLiteral("base.mdb"));

        const test::ArchiveResult run = test::archive(app, day("26.06.2006"), day("28.06.2006"));
        QVERIFY(!run.outcome.replaced);
        QCOMPARE(archiveFailureText(run.outcome),
            QStringLiteral("новая база не прошла проверку: ") + said);
        QVERIFY(app.folder.read(QStringLiteral("base.mdb")) == before);
        QCOMPARE(app.otherFiles(), QStringList());
        // The entry with the figures of the check stands for a check that was passed. A refused
        // database must not leave one in the Log beside its failure.
        for (const QString& entry : run.log)
            QVERIFY2(!entry.startsWith(QStringLiteral("Проверка: ")), qPrintable(entry));
    }

    // The check sorts every old record by the day its date names, so a new database
    // that lost one, as the day ranges of whole seconds lost them, cannot pass.
    void checkAccountsForEveryRecord_data()
    {
        // The first column is the whole content of a new database written by hand, as no run takes
        // part here. An empty second column means that the check has to find no disagreement.
        QTest::addColumn<QStringList>("archived");
        QTest::addColumn<QString>("said");

        const QString a = QStringLiteral("10.0.0.1");
        const QString b = QStringLiteral("10.0.0.2");
        const QString web = QStringLiteral("64.0.0.1");
        const QString noDate = record("", a, web, 16, 16);
        const QString impossibleDay = record("2006-02-30 10:00:00", a, web, 32, 32);
        const QString endDay = record("2006-06-28 10:00:00", a, web, 64, 64);
        const QString daySummary = summary("2006-06-26", a, web, 6, 6);
        const QString dateOnlySummary = summary("2006-06-27", b, web, 8, 8);

        // The right content for the seven old records: 2 + 4 = 6 for the 26th, where the second
        // record has half a second more than 23:59:59, and 8 for the 27th, whose record has no
        // time. The other three are kept as they are.
        QTest::newRow("every record where it belongs") << QStringList { daySummary, dateOnlySummary,
            noDate, impossibleDay, endDay } << QString();
        QTest::newRow("a fraction of a second past the day's last left out")
            << QStringList { summary("2006-06-26", a, web, 2, 2), dateOnlySummary, noDate,
                   impossibleDay, endDay }
            << "за 26.06.2006 не сходятся суммы группы lan 10.0.0.1 → wan 64.0.0.1: в резервной "
               "базе origsent 6, termsent 6, в новой origsent 2, termsent 2";
        QTest::newRow("a day written without its time left out")
            << QStringList { daySummary, noDate, impossibleDay, endDay }
            << "за 27.06.2006 в новой базе нет итога группы lan 10.0.0.2 → wan 64.0.0.1";
        // The three kept records have 16 + 32 + 64 = 112 bytes. Without the one that has no date,
        // 96 in two records are left.
        QTest::newRow("a record without a date left out")
            << QStringList { daySummary, dateOnlySummary, impossibleDay, endDay }
            << "записи с 28.06.2006 и без даты: в резервной базе 3 (origsent 112, termsent 112), "
               "в новой 2 (origsent 96, termsent 96)";
        // As a text 2006-02-30 sorts before the period, and a plain comparison would drop the
        // record with the earlier days. It names no day, so it has to be kept; without its 32
        // bytes the new sum is 112 - 32 = 80.
        QTest::newRow("an impossible day taken for one before the period")
            << QStringList { daySummary, dateOnlySummary, noDate, endDay }
            << "записи с 28.06.2006 и без даты: в резервной базе 3 (origsent 112, termsent 112), "
               "в новой 2 (origsent 80, termsent 80)";
    }

    void checkAccountsForEveryRecord()
    {
        QFETCH(QStringList, archived);
        QFETCH(QString, said);
        const QString a = QStringLiteral("10.0.0.1");
        const QString web = QStringLiteral("64.0.0.1");
        // One record for each way of being placed, with powers of two as bytes: before the period,
        // in it, past its last whole second, a day without a time, no date, an impossible date and
        // the end day.
        ArchiveFolder app({ record("2006-06-25 12:00:00", a, web, 1, 1),
            record("2006-06-26 12:00:00", a, web, 2, 2),
            record("2006-06-26 23:59:59.5", a, web, 4, 4),
            record("2006-06-27", QStringLiteral("10.0.0.2"), web, 8, 8), record("", a, web, 16, 16),
            record("2006-02-30 10:00:00", a, web, 32, 32),
            record("2006-06-28 10:00:00", a, web, 64, 64) });
        // The new database is made here and filled by the test, so the check is tried apart from
        // the code that normally writes what it checks.
        Database newData
            = Database::open(app.folder.file("new.mdb"), Database::OpenMode::CreateIfMissing);
        createSchema(newData);
        test::addRecords(newData, archived);
        Database oldData = Database::open(app.databaseFile());

        ArchiveCheck check(oldData, newData, { day("26.06.2006"), day("28.06.2006") });
        const std::optional<ArchiveDisagreement> found = check.checkAll();
        QCOMPARE(found ? archiveDisagreementText(*found) : QString(), said);
        const QString figures = archiveCheckFiguresText(check.figures());
        // The figures are looked at only when the check passes. The seven old records split into 1
        // before the period, 3 in its two days, which became 2 summaries, and 3 kept ones.
        if (said.isEmpty())
            QVERIFY2(figures.contains(QStringLiteral(
                         "записей в резервной базе 7: до 26.06.2006 - 1, за 2 дн. - 3 (итогов 2")),
                qPrintable(figures));
    }

    // The copy finds the records whose date names no day from the check's pass over every
    // old record; it must keep exactly those the SQL condition over the date keeps, of
    // whatever type the date is, in their order among the others. Those that sort before
    // the end day are the ones only the list finds.
    void keepsEveryRecordWhoseDateNamesNoDay_data()
    {
        // Each value is a piece of SQL that goes into an INSERT as it stands. That is why texts
        // carry their own quotes, and why NULL, numbers and a blob can be given too.
        QTest::addColumn<QString>("date");
        QTest::newRow("no date") << "NULL";
        QTest::newRow("an empty text") << "''";
        // SQLite accepts this text and counts on to 2 March, so date() gives 2006-03-02. As that
        // differs from the first ten characters, the condition below takes it for no day.
        QTest::newRow("a day not of the calendar") << "'2006-02-30 10:00:00'";
        QTest::newRow("day zero") << "'2006-06-00 10:00:00'";
        QTest::newRow("a date cut short") << "'2006-06-2'";
        QTest::newRow("a month not of the calendar") << "'2006-13-01 00:00:00'";
        QTest::newRow("another way of writing") << "'26.06.2006 10:00:00'";
        QTest::newRow("a whole number") << "20060626";
        QTest::newRow("a real number") << "2006.5";
        // A blob sorts after any text in SQLite, so this one meets the condition for dates from
        // the end day on, although its bytes spell a day of the period.
        QTest::newRow("a blob of a day's text") << "CAST('2006-06-26 10:00:00' AS BLOB)";
        // This row and the next are the counterparts. A day of the period must not be among the
        // kept records, and the end day is kept because of its order and not for want of a day.
        QTest::newRow("a day of the period") << "'2006-06-26 10:00:00'";
        QTest::newRow("the end day") << "'2006-06-28 10:00:00'";
    }

    void keepsEveryRecordWhoseDateNamesNoDay()
    {
        QFETCH(QString, date);
        const QString a = QStringLiteral("10.0.0.1");
        const QString web = QStringLiteral("64.0.0.1");
        ArchiveFolder app({ record("2006-06-28 09:00:00", a, web, 1, 1),
            record("2006-06-26 12:00:00", a, web, 2, 2) });
        {
            Database database = Database::open(app.databaseFile());
            // Two equal records show that each is kept, not just one for each date.
            for (int copy = 0; copy < 2; ++copy)
                database.runScript(
                    "INSERT INTO Statistic (conn, connipproto, connrecvif, connsrcip, "
                    "connsrcport, conndestif, conndestip, conndestport, origsent, termsent, "
                    "rule, date) VALUES ('close', 'TCP', 'lan', '10.0.0.2', 1025, 'wan', "
                    "'64.0.0.1', 80, 4, 4, 'pass', "
                    + date.toStdString() + ")");
            // Added after the two copies, so that they lie between records that are kept anyway.
            // Putting them all at the end or the beginning of the new database would then change
            // the order and fail.
            test::addRecords(database, { record("2006-06-29 08:00:00", a, web, 8, 8) });
        }
        const test::ArchiveResult run = test::archive(app, day("26.06.2006"), day("28.06.2006"));
        QVERIFY2(run.outcome.replaced, qPrintable(archiveFailureText(run.outcome)));

        // quote() shows the type along with the value: a text in quotes, a number bare, a blob in
        // hex. A date turned into a text on its way would therefore be noticed. The order by id is
        // the order of storing.
        const auto rows = [](const QString& file, const std::string& condition) {
            Database database = Database::open(file);
            const ResultSet rows = ResultSet::query(database,
                "SELECT quote(date), connsrcip, origsent FROM Statistic WHERE " + condition
                    + " ORDER BY id");
            QStringList found;
            for (int row = 0; row < rows.rowCount(); ++row)
                found << rows.value(row, 0).toString() + u' ' + rows.value(row, 1).toString() + u' '
                        + rows.value(row, 2).toString();
            return found;
        };
        // The condition is put to the backup and so gives what should have been kept, worked out
        // by SQLite alone. Its last part keeps a date that is not a text, or whose first ten
        // characters do not come back unchanged from julianday() and date().
        const QStringList keptBySql = rows(app.folder.file(kBackup),
            "date >= '2006-06-28' OR date IS NULL OR (date < '2006-06-28' AND NOT "
            "(typeof(date) = 'text' AND date(julianday(substr(date, 1, 10))) IS substr(date, 1, "
            "10)))");
        // The records of the 28th and 29th are kept whatever the row's date is. Fewer than two
        // would mean that the condition itself had failed, and the comparison would prove little.
        QVERIFY(keptBySql.size() >= 2);
        // IS NOT also returns rows whose rule is NULL, which <> would silently leave out.
        QCOMPARE(rows(app.databaseFile(), "rule IS NOT 'Arc'"), keptBySql);
        QCOMPARE(test::summaryVerdictOf(app.databaseFile()), test::kSummariesEqual);
    }

    // The run's check sums each day's old records as the grouped query reads them; a
    // check that reads them itself must come to the same verdict, word for word, on a
    // new database spoilt after a clean run in each of these ways.
    void checkOfTheSummariesPassAgreesWithItsOwnRead_data()
    {
        // The first column is run on base.mdb after a successful archiving; an empty one changes
        // nothing. The second is the beginning of the verdict, and an empty one means that the
        // check must still pass.
        QTest::addColumn<QString>("spoiling");
        QTest::addColumn<QString>("said");

        QTest::newRow("nothing spoilt") << QString() << QString();
        // Groups ignore ASCII letter case, so a summary marked LAN still belongs to the group lan
        // and nothing is found.
        QTest::newRow("a summary in other letter case")
            << "UPDATE Statistic SET connrecvif = 'LAN' WHERE connsrcip = '10.0.0.7'" << QString();
        QTest::newRow("a day missing") << "DELETE FROM Statistic WHERE date = '2006-06-27 23:59:59'"
                                       << "за 27.06.2006 в новой базе нет итога группы";
        QTest::newRow("a byte sum changed")
            << "UPDATE Statistic SET termsent = termsent + 1 WHERE connsrcip = '10.0.0.7' AND date "
               "= '2006-06-27 23:59:59'"
            << "за 27.06.2006 не сходятся суммы группы lan 10.0.0.7 → wan 64.0.0.1: в резервной "
               "базе origsent 300, termsent 30, в новой origsent 300, termsent 31";
        QTest::newRow("bytes moved from one group to another of the day")
            << "UPDATE Statistic SET origsent = origsent + CASE connsrcip WHEN '10.0.0.7' THEN -1 "
               "ELSE 1 END WHERE date = '2006-06-27 23:59:59'"
            << "за 27.06.2006 не сходятся суммы группы";
        QTest::newRow("a summary stored twice")
            << "INSERT INTO Statistic (date, conn, connipproto, connrecvif, connsrcip, "
               "connsrcport, conndestif, conndestip, conndestport, origsent, termsent, rule) "
               "SELECT "
               "date, conn, connipproto, connrecvif, connsrcip, connsrcport, conndestif, "
               "conndestip, conndestport, origsent, termsent, rule FROM Statistic WHERE connsrcip "
               "= '10.0.0.7' AND date = '2006-06-27 23:59:59'"
            << "за 27.06.2006 группа lan 10.0.0.7 → wan 64.0.0.1 записана дважды";
        // The kept records are 5 + 16 + 0 = 21 bytes in 3 records. Storing the one with 16 again
        // makes it 37 in 4.
        QTest::newRow("a kept record stored twice")
            << "INSERT INTO Statistic (date, conn, connipproto, connrecvif, connsrcip, "
               "connsrcport, conndestif, conndestip, conndestport, origsent, termsent, rule) "
               "SELECT "
               "date, conn, connipproto, connrecvif, connsrcip, connsrcport, conndestif, "
               "conndestip, conndestport, origsent, termsent, rule FROM Statistic WHERE date = "
               "'2006-06-28 13:00:00'"
            << "записи с 28.06.2006 и без даты: в резервной базе 3 (origsent 21, termsent 21), в "
               "новой 4 (origsent 37, termsent 37)";
        // The move leaves a gap on the 27th and a surplus on the 26th. Days are told in order, so
        // the surplus of the earlier day is the one that is named.
        QTest::newRow("a summary moved to the day before")
            << "UPDATE Statistic SET date = '2006-06-26 23:59:59' WHERE connsrcip = '10.0.0.7' AND "
               "date = '2006-06-27 23:59:59'"
            << "за 26.06.2006 в новой базе лишняя запись группы lan 10.0.0.7 → wan 64.0.0.1";
        QTest::newRow("a summary's group emptied")
            << "UPDATE Statistic SET conndestif = NULL WHERE connsrcip = '10.0.0.7' AND date = "
               "'2006-06-27 23:59:59'"
            << "за 27.06.2006 в новой базе лишняя запись группы lan 10.0.0.7 → (пусто) 64.0.0.1";
        QTest::newRow("groups differing in Cyrillic letter case merged")
            << "DELETE FROM Statistic WHERE connrecvif = 'ЛВС'"
            << "за 26.06.2006 в новой базе нет итога группы ЛВС 10.0.0.1 → wan 64.0.0.1";
        // A record of 0 bytes from before the period changes no sum. Only the total shows it: 3
        // summaries for each of the two days and 3 kept records make 9, and there are 10.
        QTest::newRow("a record of the day before the period kept")
            << "INSERT INTO Statistic (date, origsent, termsent) VALUES ('2006-06-25 12:00:00', "
               "0, 0)"
            << "в новой базе 10 записей, а итогов и перенесенных записей 9";
    }

    void checkOfTheSummariesPassAgreesWithItsOwnRead()
    {
        QFETCH(QString, spoiling);
        QFETCH(QString, said);
        const QString a = QStringLiteral("10.0.0.1");
        const QString web = QStringLiteral("64.0.0.1");
        // lan and LAN are one group of 2 + 2 = 4, while ЛВС and лвс are two. One group and the
        // record without a date have 0 bytes, so their loss could not be seen from sums, only from
        // the records themselves.
        ArchiveFolder app(
            { record("2006-06-25 12:00:00", a, web, 1, 1),
                record("2006-06-26 12:00:00", a, web, 2, 2),
                record("2006-06-26 13:00:00", a, web, 2, 2, QStringLiteral("LAN")),
                record("2006-06-26 14:00:00", a, web, 3, 3, QStringLiteral("ЛВС")),
                record("2006-06-26 15:00:00", a, web, 4, 4, QStringLiteral("лвс")),
                record("2006-06-27 08:00:00", a, web, 8, 8),
                record("2006-06-27 09:00:00", "10.0.0.7", web, 100, 10),
                record("2006-06-27 10:00:00", "10.0.0.7", web, 200, 20),
                record("2006-06-27 11:00:00", "10.0.0.8", web, 0, 0),
                record("2006-06-28 12:00:00", a, web, 5, 5),
                record("2006-06-28 13:00:00", "10.0.0.7", web, 16, 16), record("", a, web, 0, 0) },
            2);
        const ArchivePeriod period { day("26.06.2006"), day("28.06.2006") };
        const test::ArchiveResult run = test::archive(app, period.from, period.to);
        QVERIFY2(run.outcome.replaced, qPrintable(archiveFailureText(run.outcome)));
        if (!spoiling.isEmpty())
            Database::open(app.databaseFile()).runScript(spoiling.toStdString());

        // Gives the verdict of the check on the same two databases in either of two ways. With
        // false the day sums reach the check from a DaySummaryWriter before checkAll(); with true
        // nothing is handed over and the check has to read the old records itself.
        const auto verdict = [&](bool readByTheCheck) {
            Database oldData = Database::open(run.outcome.backupFile);
            Database newData = Database::open(app.databaseFile());
            ArchiveCheck check(oldData, newData, period);
            if (!readByTheCheck) {
                // The run's own pass, into a scratch database the check does not read.
                Database scratch = Database::open(
                    app.folder.file("scratch.mdb"), Database::OpenMode::CreateIfMissing);
                createSchema(scratch);
                // The writer reads the old records through the scratch connection, so the backup
                // has to be attached there before the first day is written.
                scratch.execute(archivesql::kAttachOld, { run.outcome.backupFile });
                DaySummaryWriter writer(scratch, check);
                // Goes through the days in order and hands over both the number and the date, as a
                // run does. The scratch database only receives the summaries; it is the check that
                // is of interest.
                for (int index = 0; index < period.dayCount(); ++index)
                    writer.write(index, period.day(index));
            }
            const std::optional<ArchiveDisagreement> found = check.checkAll();
            return found ? archiveDisagreementText(*found) : QString();
        };
        const QString ofThePass = verdict(false);
        // The two verdicts have to be the same word for word, so a difference in which fault is
        // found first counts as a failure too.
        QCOMPARE(ofThePass, verdict(true));
        // An empty text is the beginning of every text, so startsWith() alone would accept any
        // verdict where none is expected. That case is therefore tested apart.
        QVERIFY2(said.isEmpty() ? ofThePass.isEmpty() : ofThePass.startsWith(said),
            qPrintable(ofThePass));
    }

    // With no day to summarise the rest is checked all the same.
    void checkRefusesWithoutADayInThePeriod()
    {
        // The period from the 28th to the 28th has no day, so no summary is written or compared.
        // The trigger deletes each pair as it is stored, which leaves 0 of 2 and shows that the
        // pairs are still checked.
        ArchiveFolder app({ record("2006-06-28 12:00:00", "10.0.0.1", "64.0.0.1", 5, 5) }, 2);
        app.changeTemplate("CREATE TRIGGER tamper AFTER INSERT ON IPandDomain BEGIN DELETE FROM "
                           "IPandDomain WHERE id = NEW.id; END;");
        const test::ArchiveResult run = test::archive(app, day("28.06.2006"), day("28.06.2006"));
        QCOMPARE(archiveFailureText(run.outcome),
            QStringLiteral("новая база не прошла проверку: имена IP: в резервной базе 2 (16 и 32 "
                           "байт), в новой 0 (0 и 0 байт)"));
        QCOMPARE(app.otherFiles(), QStringList());
    }

    void checkEntrySaysWhatWasChecked()
    {
        ArchiveFolder app({ record("2006-06-25 23:00:00", "10.0.0.1", "64.0.0.1", 1, 1),
                              record("2006-06-26 12:00:00", "10.0.0.1", "64.0.0.1", 1, 1),
                              record("2006-06-26 13:00:00", "10.0.0.1", "64.0.0.1", 1, 1),
                              record("2006-06-27 08:00:00", "10.0.0.2", "64.0.0.1", 2, 2),
                              record("2006-06-28 12:00:00", "10.0.0.1", "64.0.0.1", 5, 5) },
            4);
        const test::ArchiveResult run = test::archive(app, day("26.06.2006"), day("28.06.2006"));
        QVERIFY2(run.outcome.replaced, qPrintable(archiveFailureText(run.outcome)));
        // The figures add up to the five old records: 1 before the period, 3 in its two days,
        // which made one summary each, and 1 from the end day on. In a successful run this is the
        // last entry.
        QCOMPARE(run.log.last(),
            QStringLiteral("Проверка: записей в резервной базе 5: до 26.06.2006 - 1, за 2 дн. - 3 "
                           "(итогов 2, суммы совпадают), с 28.06.2006 и без даты - 1 (как в "
                           "новой базе); имен IP 4 - как в резервной базе"));
    }

    // Under a window the steps run on a thread of their own. Every Log entry comes back
    // to the thread that started the run, each one and in the order the command line's
    // run makes them, and then finished(); base.mdb is let go on that thread, before
    // start() returns.
    void runOffItsThreadLogsEveryEntryInOrder()
    {
        // Called twice to get two separate folders with the same contents, one for each way of
        // running. The connection closes on return, so it does not keep the database open during
        // the run.
        const auto makeFolder = [] {
            auto app = std::make_unique<ArchiveFolder>(QStringList(), 1200);
            Database base = Database::open(app->databaseFile());
            test::addGeneratedRecords(base, QDate(2006, 6, 1), 30, 200);
            return app;
        };
        const ArchivePeriod period { day("01.06.2006"), day("30.06.2006") };
        // The run without a thread of its own goes first, and its Log is the pattern the other one
        // is held to.
        const auto commandLineApp = makeFolder();
        const test::ArchiveResult commandLine
            = test::archive(*commandLineApp, period.from, period.to);
        QVERIFY2(commandLine.outcome.replaced, qPrintable(archiveFailureText(commandLine.outcome)));

        const auto app = makeFolder();
        test::FixedClock clock(test::kArchiveMoment);
        const Qt::HANDLE starter = QThread::currentThreadId();
        QStringList order;
        int elsewhere = 0;
        ArchiveRun::Hooks hooks;
        // Hooks and the finished() handler all write to one list, so it shows their order among
        // each other and not just that each was called.
        hooks.log = [&](const ArchiveEntry& logged) {
            const QString entry = archiveEntryText(logged);
            order << entry;
            // A thread mismatch is counted and compared later, since QVERIFY in a lambda would
            // leave only the lambda and the test would go on.
            elsewhere += QThread::currentThreadId() != starter ? 1 : 0;
        };
        hooks.releaseDatabase = [&] {
            order << QStringLiteral("(released)");
            elsewhere += QThread::currentThreadId() != starter ? 1 : 0;
        };
        ArchiveRun run(app->appFolder(), clock, period, hooks);
        // The spy has to be connected before start(), or a very short run could finish unseen.
        QSignalSpy finished(&run, &ArchiveRun::finished);
        connect(&run, &ArchiveRun::finished, this, [&] { order << QStringLiteral("(finished)"); });
        run.start();
        QVERIFY(run.isRunning());
        // No event has been handled since start() returned, so these two can only have been made
        // within it. The entries of the working thread arrive once finished.wait() lets the event
        // loop run.
        QCOMPARE(order, (QStringList { "Отключение зависимостей", "(released)" }));
        QVERIFY(finished.wait(60000));

        QStringList expected = commandLine.log;
        // The release is not a Log entry, so it is put into the expected list by hand: after the
        // first entry, and before anything the steps log.
        expected.insert(1, QStringLiteral("(released)"));
        expected << QStringLiteral("(finished)");
        QCOMPARE(order, expected);
        QCOMPARE(elsewhere, 0);
        QCOMPARE(finished.count(), 1);
        QVERIFY(run.outcome().replaced);
        QCOMPARE(test::storedRecords(app->databaseFile()),
            test::storedRecords(commandLineApp->databaseFile()));
    }

    // The steps stop only where nothing of base.mdb has changed yet: a stop at any of
    // their safe points leaves base.mdb byte for byte as it was and none of the run's
    // files, the Log list says so, and the stop goes on as JobStopped.
    void stopAtAnySafePointLeavesTheWorkingDatabaseAsItWas()
    {
        // One record before the period, one for each of its days and one after it, so that each
        // kind of step has something to do and the stop can fall into any of them.
        const QStringList records { record("2006-06-25 12:00:00", "10.0.0.1", "64.0.0.1", 1, 1),
            record("2006-06-26 12:00:00", "10.0.0.1", "64.0.0.1", 2, 2),
            record("2006-06-27 12:00:00", "10.0.0.2", "64.0.0.1", 4, 4),
            record("2006-06-28 12:00:00", "10.0.0.1", "64.0.0.1", 8, 8) };
        const ArchivePeriod period { day("26.06.2006"), day("28.06.2006") };
        const QDate today(2006, 12, 21);

        // How many times a whole run asks, pairs over more than one page.
        int points = 0;
        {
            // Eleven hundred pairs take more than one page, so the points between pages are
            // counted and later tried too. Both fixtures of this test need the same number, or the
            // count would not fit.
            ArchiveFolder app(records, 1100);
            StopAt never(std::numeric_limits<int>::max());
            ArchiveWork work(app.appFolder(), today, period, {});
            // ArchiveWork leaves this step to its caller, which ArchiveRun and runArchive
            // otherwise are. On a file database it comes before run(); an empty function does here
            // because the test has nothing open.
            QVERIFY(work.releaseDatabase({}));
            work.run(never);
            QVERIFY2(work.outcome().replaced, qPrintable(archiveFailureText(work.outcome())));
            points = never.asked();
        }
        // Guards against a loop with nothing to do, and against a run that has come to ask much
        // less often.
        QVERIFY2(points >= 10, qPrintable(QString::number(points)));

        // Each point gets its own folder, as a stop may come at any stage and the state before it
        // has to be the untouched one. A fixture that had been used would hide files left by an
        // earlier turn.
        for (int point = 1; point <= points; ++point) {
            ArchiveFolder app(records, 1100);
            const QByteArray before = app.folder.read(QStringLiteral("base.mdb"));
            QStringList log;
            StopAt stop(point);
            ArchiveWork work(app.appFolder(), today, period,
                [&log](const ArchiveEntry& entry) { log << archiveEntryText(entry); });
            QVERIFY(work.releaseDatabase({}));
            QVERIFY_THROWS_EXCEPTION(JobStopped, work.run(stop));
            const QString at = QStringLiteral("stopped at %1 of %2").arg(point).arg(points);
            QVERIFY2(!work.outcome().replaced, qPrintable(at));
            QCOMPARE(archiveFailureText(work.outcome()),
                QStringLiteral("архивация остановлена до замены base.mdb"));
            QVERIFY2(app.folder.read(QStringLiteral("base.mdb")) == before, qPrintable(at));
            // Not even the backup may be left: it was made for a replacement that did not take
            // place.
            QCOMPARE(app.otherFiles(), QStringList());
            QCOMPARE(log.mid(log.size() - 2),
                (QStringList {
                    QStringLiteral("Архивация не выполнена: ") + archiveFailureText(work.outcome()),
                    QStringLiteral("База base.mdb осталась прежней") }));
        }
    }

    // The writer lock is taken before anything else and given back once the steps have
    // returned, before finished(); a run that cannot have it touches nothing.
    void writerLockIsHeldForTheWholeRun_data()
    {
        // Two ways of running times two answers of the lock. An empty refusal means that the lock
        // was had; any other text is the reason the run has to report.
        QTest::addColumn<bool>("window");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("window, lock had") << true << QString();
        QTest::newRow("window, lock refused") << true << QStringLiteral("идет импорт");
        QTest::newRow("command line, lock had") << false << QString();
        QTest::newRow("command line, lock refused") << false << QStringLiteral("идет импорт");
    }

    void writerLockIsHeldForTheWholeRun()
    {
        QFETCH(bool, window);
        QFETCH(QString, refusal);
        ArchiveFolder app({ record("2006-06-26 12:00:00", "10.0.0.1", "64.0.0.1", 1, 1) }, 7);
        const QByteArray before = app.folder.read(QStringLiteral("base.mdb"));
        test::FixedClock clock(test::kArchiveMoment);
        const ArchivePeriod period { day("26.06.2006"), day("27.06.2006") };
        // One list takes the calls of all hooks, the Log entries and finished(), so the place of
        // the lock among them can be compared.
        QStringList calls;
        ArchiveRun::Hooks hooks;
        // An empty text tells the run that it may write, and any other one refuses it with that
        // reason.
        hooks.holdWriting = [&] {
            calls << QStringLiteral("(hold)");
            return refusal;
        };
        hooks.releaseWriting = [&] { calls << QStringLiteral("(let go)"); };
        hooks.releaseDatabase = [&] { calls << QStringLiteral("(released)"); };
        hooks.log = [&](const ArchiveEntry& logged) {
            const QString entry = archiveEntryText(logged);
            calls << entry;
        };
        ArchiveOutcome outcome;
        if (window) {
            ArchiveRun run(app.appFolder(), clock, period, hooks);
            QSignalSpy finished(&run, &ArchiveRun::finished);
            connect(
                &run, &ArchiveRun::finished, this, [&] { calls << QStringLiteral("(finished)"); });
            run.start();
            QVERIFY(finished.wait(20000));
            outcome = run.outcome();
        } else {
            outcome = runArchive(app.appFolder(), clock, period, hooks);
        }
        // finished() is a signal of ArchiveRun, so the run through the plain function has nothing
        // after its last hook. Keeping this in a list lets the comparisons below serve both.
        const QStringList end
            = window ? QStringList { QStringLiteral("(finished)") } : QStringList();
        if (refusal.isEmpty()) {
            QVERIFY2(outcome.replaced, qPrintable(archiveFailureText(outcome)));
            QCOMPARE(calls.mid(0, 3),
                (QStringList { "(hold)", "Отключение зависимостей", "(released)" }));
            // Takes the last two calls under a window and the last one on the command line. Either
            // way the lock has to be given back after the last Log entry and before finished().
            QCOMPARE(calls.mid(calls.size() - 1 - end.size()), QStringList { "(let go)" } + end);
            QCOMPARE(calls.count(QStringLiteral("(let go)")), 1);
        } else {
            // The whole list is compared here. A lock that was refused must not be given back, as
            // it belongs to someone else, and the database is not let go either.
            QCOMPARE(calls,
                QStringList({ "(hold)", "Архивация не выполнена: идет импорт",
                    "База base.mdb осталась прежней" })
                    + end);
            QCOMPARE(archiveFailureText(outcome), refusal);
            QVERIFY(!outcome.released);
            QVERIFY(app.folder.read(QStringLiteral("base.mdb")) == before);
            QCOMPARE(app.otherFiles(), QStringList());
        }
    }

    // The window going, or the application closing, part-way through a run: the steps
    // stop at their next safe point, base.mdb as it was and the run's files removed, or,
    // past the last one, the new base.mdb is in place with its backup. A run that is
    // destroyed calls none of its hooks any more.
    void runEndedPartWayLeavesASoundFolder_data()
    {
        QTest::addColumn<bool>("destroyed");
        QTest::newRow("stopped") << false;
        QTest::newRow("destroyed") << true;
    }

    void runEndedPartWayLeavesASoundFolder()
    {
        QFETCH(bool, destroyed);
        // The folder has many generated records so that the run still has work to do when its
        // third day is logged. With a tiny database it could be over before the end is asked for.
        ArchiveFolder app({}, 600);
        {
            Database base = Database::open(app.databaseFile());
            test::addGeneratedRecords(base, QDate(2006, 6, 1), 30, 2000);
        }
        const QByteArray before = app.folder.read(QStringLiteral("base.mdb"));
        test::FixedClock clock(test::kArchiveMoment);
        std::unique_ptr<ArchiveRun> run;
        QEventLoop loop;
        bool wasRunning = false;
        bool ended = false;
        int hooksAfterTheEnd = 0;
        int writerLetGo = 0;
        // Runs from the event loop and not from the hook itself, where destroying the run would
        // take away the object that is just making the call. A destroyed run sends no finished(),
        // so the loop is left by hand; a stopped one goes on until its signal quits the loop.
        const auto end = [&] {
            wasRunning = run->isRunning();
            ended = true;
            if (destroyed) {
                run.reset();
                loop.quit();
            } else {
                run->stop();
            }
        };
        ArchiveRun::Hooks hooks;
        hooks.holdWriting = [] { return QString(); };
        hooks.releaseWriting = [&] { ++writerLetGo; };
        hooks.log = [&](const ArchiveEntry& logged) {
            const QString entry = archiveEntryText(logged);
            // Only the destroyed run has to fall silent. A stopped one still logs how it ended, so
            // its entries are not counted.
            if (ended && destroyed)
                ++hooksAfterTheEnd;
            // The third of thirty days is well inside the run. Queueing the call lets the hook
            // return first, while the steps go on in their own thread meanwhile.
            if (entry == QStringLiteral("Дата: 03.06.2006"))
                QMetaObject::invokeMethod(&loop, end, Qt::QueuedConnection);
        };
        run = std::make_unique<ArchiveRun>(
            app.appFolder(), clock, ArchivePeriod { day("01.06.2006"), day("30.06.2006") }, hooks);
        connect(run.get(), &ArchiveRun::finished, &loop, &QEventLoop::quit);
        run->start();
        // Keeps the test from hanging if neither the signal nor the destruction ends the loop.
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
        QVERIFY(wasRunning);
        // Handles what was still queued when the loop ended. An entry posted by the working thread
        // before the run was destroyed would be delivered now and raise the count.
        QCoreApplication::processEvents();
        QCOMPARE(hooksAfterTheEnd, 0);
        // A stopped run gives the writer lock back once. A destroyed one calls no hook, so the
        // owner of the lock has to let it go itself.
        QCOMPARE(writerLetGo, destroyed ? 0 : 1);
        // A stop may also come after the last point at which the run asks, and then the
        // replacement has taken place. Both results are allowed, and the text is compared only for
        // the first. The destroyed case is tested first, as run is null there.
        if (!destroyed && !run->outcome().replaced)
            QCOMPARE(archiveFailureText(run->outcome()),
                QStringLiteral("архивация остановлена до замены base.mdb"));
        // An empty text means that the folder is in one of the two permitted states: the old
        // base.mdb alone, or the new one with its backup.
        QCOMPARE(app.unsoundAfterAnEndedRun(before), QString());
    }

    // The backup copy cut short by the file-size limit says so, and leaves base.mdb as
    // it was with no partial copy beside it.
    void backupCutShortNamesTheLimit()
    {
#ifdef Q_OS_UNIX
        ArchiveFolder app({ record("2006-06-26 12:00:00", "10.0.0.1", "64.0.0.1", 1, 1) });
        const QByteArray before = app.folder.read(QStringLiteral("base.mdb"));
        test::ArchiveResult run;
        {
            // Half the size of base.mdb is sure to cut the copy short after some of it has been
            // written. The limit applies only inside this block, so the comparisons after it are
            // made without it.
            const test::FileSizeLimit limit(rlim_t(before.size() / 2));
            run = test::archive(app, day("26.06.2006"), day("27.06.2006"));
        }
        QVERIFY(!run.outcome.replaced);
        // The message has to name the limit, so that the user does not look for a full disk.
        QVERIFY2(archiveFailureText(run.outcome).contains(test::fileSizeLimitNamed()),
            qPrintable(archiveFailureText(run.outcome)));
        QVERIFY(app.folder.read(QStringLiteral("base.mdb")) == before);
        QCOMPARE(app.otherFiles(), QStringList());
#else
        QSKIP("needs a file size limit");
#endif
    }
};

// A main without a GUI is enough, but it has to create an application object: the runs under a
// window deliver their entries and finished() through its event loop.
QTEST_GUILESS_MAIN(TestArchiveRun)
#include "tst_archiverun.moc"
