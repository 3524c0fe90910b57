// --names on a server store whatever ends it: this program runs itself as a child that
// is --names with a scripted resolver (the same command runner as the executable, no
// network), kills it during the lookups, inside the replacement's transaction and
// around its commit, and checks that no address was half replaced, that the pairs hold
// every name the records were given, that the counts and byte sums never change, and
// that the next --names ends where one whole run ends. A stop in the middle of the
// replacement leaves the store as it was. Skipped without a test server.
#include "core/BackgroundJob.h"
#include "core/MainSettings.h"
#include "naming/AddressReplacement.h"
#include "shell/CommandLine.h"
#include "shell/CommandRunner.h"
#include "store/Database.h"
#include "store/Schema.h"

#include "ScratchServer.h"
#include "ScriptedResolver.h"
#include "StopAfterLooks.h"
#include "TestFolder.h"

#include <QMutex>
#include <QProcess>
#include <QtTest>

#include <csignal>
#include <cstdio>

using namespace virel;

namespace {

// The child's app folder and how slow its resolver is.
constexpr char kChildFolder[] = "VIREL_NAMES_CHILD_FOLDER";
constexpr int kLookupDelayMs = 20;

constexpr int kRecords = 20'000;
constexpr int kSources = 200;
constexpr int kDestinations = 150;

// The scripted names: most sources and destinations have one, some in Cyrillic.
QList<std::pair<QString, QByteArray>> scriptedNames()
{
    QList<std::pair<QString, QByteArray>> names;
    for (int i = 0; i < kSources; ++i)
        if (i % 10 != 9)
            names.append({ QStringLiteral("10.1.0.%1").arg(i),
                (i % 3 ? "pc-" : "Склад-") + QByteArray::number(i) });
    for (int i = 0; i < kDestinations; ++i)
        if (i % 7 != 6)
            names.append({ QStringLiteral("10.2.0.%1").arg(i),
                "host-" + QByteArray::number(i) + ".example" });
    return names;
}

// Says "lookup" on standard output for every answer, so the parent knows the lookups
// are under way.
class AnnouncingResolver : public ReverseResolver {
public:
    AnnouncingResolver()
    {
        for (const auto& [address, name] : scriptedNames())
            m_scripted.setName(address, name);
        m_scripted.setDelay(std::chrono::milliseconds(kLookupDelayMs), true);
    }
    std::optional<QByteArray> officialName(std::uint32_t address) override
    {
        std::optional<QByteArray> name = m_scripted.officialName(address);
        const QMutexLocker lock(&m_mutex);
        std::fputs("lookup\n", stdout);
        std::fflush(stdout);
        return name;
    }

private:
    test::ScriptedResolver m_scripted;
    QMutex m_mutex;
};

int namesInChild(const QString& folder)
{
    AnnouncingResolver resolver;
    QTextStream out(stderr);
    QTextStream err(stderr);
    return runCommand(
        parseCommandLine({ QStringLiteral("--names") }), AppFolder(folder), out, err, resolver);
}

// How to end the child.
enum class Kill { AfterLookups, InsideReplacement, AtCrashPoint };

} // namespace

Q_DECLARE_METATYPE(Kill)

class TestServerNamesCrash : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (!m_server.isOpen())
            QSKIP("no test server: VIREL_TEST_POSTGRES is not set");
        MainSettings settings;
        settings.logPath = m_folder.file(QStringLiteral("fw.log"));
        saveMainSettingsFile(m_folder.appFolder().settingsFile(), settings);
        m_folder.write(QStringLiteral("database.ini"), m_server.address().toUtf8());
        openStore(StoreLocation::server(m_server.address()), {});
        restart();
        m_start = records();
        m_totals = totals();
        m_startCounts = addressCounts();
        QVERIFY(m_startCounts.size() > kSources);
        // Where one whole run ends.
        QProcess child;
        QCOMPARE(runChild(child).exitCode(), 0);
        m_end = records();
        m_endPairs = pairs();
        QVERIFY(m_end != m_start);
        QCOMPARE(totals(), m_totals);
    }

    void killedAndRunAgain_data()
    {
        QTest::addColumn<Kill>("kill");
        QTest::addColumn<int>("moment");
        QTest::addColumn<QByteArray>("crashAt");
        QTest::newRow("during the first lookups") << Kill::AfterLookups << 5 << QByteArray();
        QTest::newRow("late in the lookups") << Kill::AfterLookups << 250 << QByteArray();
        for (const int ms : { 0, 20, 80 })
            QTest::addRow("inside the replacement's transaction, %d ms in", ms)
                << Kill::InsideReplacement << ms << QByteArray();
        QTest::newRow("just before the replacement's commit")
            << Kill::AtCrashPoint << 0 << QByteArray("replacement.before-commit");
        QTest::newRow("just after the replacement's commit")
            << Kill::AtCrashPoint << 0 << QByteArray("replacement.after-commit");
    }

    void killedAndRunAgain()
    {
        QFETCH(Kill, kill);
        QFETCH(int, moment);
        QFETCH(QByteArray, crashAt);
        restart();
        QProcess child;
        startChild(child, crashAt);
        if (kill == Kill::AfterLookups) {
            int answers = 0;
            while (answers < moment && child.waitForReadyRead(60000))
                answers += int(child.readAll().count("lookup\n"));
            QCOMPARE(child.state(), QProcess::Running);
            child.kill();
        } else if (kill == Kill::InsideReplacement) {
            QVERIFY(QTest::qWaitFor([this] { return replacementIsWriting(); }, 60000));
            QTest::qSleep(moment);
            child.kill();
        }
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        QCOMPARE(child.exitCode(), int(SIGKILL));

        QCOMPARE(totals(), m_totals);
        QCOMPARE(halfReplaced(), QStringList());
        QCOMPARE(namesWithoutAPair(), QStringList());
        if (crashAt == "replacement.before-commit")
            QVERIFY(records() != m_end);
        if (crashAt == "replacement.after-commit")
            QVERIFY(records() != m_start);

        QProcess again;
        QCOMPARE(runChild(again).exitCode(), 0);
        QCOMPARE(totals(), m_totals);
        QCOMPARE(records(), m_end);
        QCOMPARE(pairs(), m_endPairs);
    }

    // The job's stop in the middle of the replacement drops its transaction: the
    // records are as before it, and a run after it ends as one whole run.
    void aStopLeavesTheRecordsAsBefore()
    {
        restart();
        Database database = Database::connect(StoreLocation::server(m_server.address()));
        for (const auto& [address, name] : scriptedNames())
            database.execute("INSERT INTO IPandDomain (RealIP, DomainName) VALUES (?, ?)",
                { address, QString::fromUtf8(name) });
        test::StopAfterLooks stop(100);
        QVERIFY_THROWS_EXCEPTION(JobStopped, replaceAddresses(database, stop));
        QCOMPARE(records(), m_start);
        InlineJobControl whole;
        QVERIFY(!replaceAddresses(database, whole).failure);
        QCOMPARE(records(), m_end);
        QCOMPARE(totals(), m_totals);
    }

private:
    // The records before --names: sources 10.1.0.x, destinations 10.2.0.x and, for a
    // third of them, a source address, so that one pair rewrites both columns.
    void restart()
    {
        m_server.connection().runScript(
            "DELETE FROM Statistic; DELETE FROM IPandDomain; "
            "INSERT INTO Statistic (date, connsrcip, conndestip, origsent, termsent) "
            "SELECT '2006-06-' || lpad((1 + g % 28)::text, 2, '0') || ' 10:00:00', "
            "'10.1.0.' || (g % "
            + std::to_string(kSources)
            + "), CASE WHEN g % 3 = 0 THEN '10.1.0.' || (g % 37) "
              "ELSE '10.2.0.' || (g % "
            + std::to_string(kDestinations) + ") END, g, g * 7::bigint FROM generate_series(1, "
            + std::to_string(kRecords) + ") AS g");
    }

    void startChild(QProcess& child, const QByteArray& crashAt = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kChildFolder), m_folder.path());
        environment.remove(QStringLiteral("VIREL_CRASH_AT"));
        if (!crashAt.isEmpty())
            environment.insert(QStringLiteral("VIREL_CRASH_AT"), QString::fromLatin1(crashAt));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted());
    }

    QProcess& runChild(QProcess& child)
    {
        startChild(child);
        if (!child.waitForFinished(120000))
            child.kill();
        return child;
    }

    QStringList query(const char* sql)
    {
        const PgResult result = m_server.connection().run(sql);
        QStringList rows;
        for (int row = 0; row < result.rowCount(); ++row) {
            QStringList fields;
            for (int column = 0; column < result.columnCount(); ++column)
                fields << result.textAt(row, column);
            rows << fields.join(u'|');
        }
        return rows;
    }

    QStringList records()
    {
        return query("SELECT connsrcip, conndestip, count(*), sum(origsent) FROM Statistic "
                     "GROUP BY 1, 2 ORDER BY connsrcip COLLATE \"C\", conndestip COLLATE \"C\"");
    }
    QStringList pairs()
    {
        return query("SELECT RealIP, DomainName, count(*) FROM IPandDomain GROUP BY 1, 2 "
                     "ORDER BY RealIP COLLATE \"C\", DomainName COLLATE \"C\"");
    }
    QStringList totals()
    {
        return query("SELECT count(*), sum(origsent), sum(termsent) FROM Statistic");
    }
    // Each address with the records holding it as destination and as source.
    QHash<QString, QString> addressCounts()
    {
        QHash<QString, QString> counts;
        const QStringList rows = query(
            "SELECT a, (SELECT count(*) FROM Statistic WHERE conndestip = a) || ' ' || "
            "(SELECT count(*) FROM Statistic WHERE connsrcip = a) FROM "
            "(SELECT connsrcip AS a FROM Statistic UNION SELECT conndestip FROM Statistic) AS x");
        for (const QString& row : rows)
            counts.insert(row.section(u'|', 0, 0), row.section(u'|', 1));
        return counts;
    }

    // The addresses some but not all of whose records were rewritten.
    QStringList halfReplaced()
    {
        QStringList wrong;
        const QHash<QString, QString> now = addressCounts();
        for (auto it = m_startCounts.cbegin(); it != m_startCounts.cend(); ++it) {
            const QString left = now.value(it.key(), QStringLiteral("0 0"));
            if (left != it.value() && left != QLatin1String("0 0"))
                wrong << QStringLiteral("%1: %2 of %3").arg(it.key(), left, it.value());
        }
        return wrong;
    }

    // Names the records were given that no pair holds.
    QStringList namesWithoutAPair()
    {
        return query("SELECT v FROM (SELECT connsrcip AS v FROM Statistic UNION SELECT "
                     "conndestip FROM Statistic) AS x WHERE v NOT LIKE '10.%' AND v NOT IN "
                     "(SELECT DomainName FROM IPandDomain WHERE DomainName IS NOT NULL)");
    }

    // Whether the child's replacement is inside its transaction: holding this schema's
    // writer lock and rewriting records.
    bool replacementIsWriting()
    {
        return query("SELECT 1 FROM pg_locks l JOIN pg_stat_activity a ON a.pid = l.pid "
                     "WHERE l.locktype = 'advisory' AND l.granted "
                     "AND l.classid::bigint = (hashtext('virel-writer')::bigint & 4294967295) "
                     "AND l.objid::bigint = (hashtext(current_schema())::bigint & 4294967295) "
                     "AND a.query ILIKE '%update Statistic%'")
                   .size()
            > 0;
    }

    test::ScratchServer m_server;
    test::TestFolder m_folder;
    QStringList m_start;
    QStringList m_end;
    QStringList m_endPairs;
    QStringList m_totals;
    QHash<QString, QString> m_startCounts;
};

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QByteArray folder = qgetenv(kChildFolder);
    if (!folder.isEmpty())
        return namesInChild(QString::fromLocal8Bit(folder));
    TestServerNamesCrash test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_servernamescrash.moc"
