// A server store gives what base.mdb gives: one log with the awkward cases imported by
// the real executable into a base.mdb folder and into a folder whose database.ini names
// a server schema, then the same --report CSV byte for byte on both, for every kind,
// chosen users and span, the same replacement by --names and the same archive by
// --archive. Skipped without a test server.
#include "core/AppFolder.h"
#include "core/MainSettings.h"
#include "shell/CommandLine.h"
#include "shell/CommandRunner.h"
#include "store/Database.h"
#include "store/ResultSet.h"
#include "store/Schema.h"

#include "CommandEnvironment.h"
#include "ImportApp.h"
#include "ScratchServer.h"
#include "ScriptedResolver.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace virel;
using namespace virel::test;

namespace {

// A record of the log: when, who, to whom, and the bytes each way.
struct Connection {
    const char* when; // "yyyy-MM-dd hh:mm:ss"
    QByteArray source;
    QByteArray destination;
    qint64 sent = 0;
    qint64 received = 0;
};

QByteArray logLine(const Connection& connection)
{
    // The firewall's own head, with the month in English whatever the locale.
    static const char* const months[]
        = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    const QDateTime when = QDateTime::fromString(
        QString::fromLatin1(connection.when), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    const QByteArray head = QByteArray(months[when.date().month() - 1]) + ' '
        + when.toString(QStringLiteral("dd hh:mm:ss yyyy")).toLatin1();
    return "192.168.0.1 " + head
        + " FW kernel: CONN: conn=close connipproto=TCP connrecvif=lan connsrcip="
        + connection.source
        + " connsrcport=3345 conndestif=wan conndestip=" + connection.destination
        + " conndestport=80 origsent=" + QByteArray::number(connection.sent)
        + " termsent=" + QByteArray::number(connection.received) + " rule=LAN_to_WAN";
}

// Byte counts of 1024 n + 128 are n.125 kilobytes, a tie for two decimals; 384 gives
// .375, 640 .625, 896 .875. Past 2^32 they need 64-bit sums.
constexpr qint64 kTie = 3'000'000'000LL * 1024 + 128;

// The log: names in Cyrillic and in mixed case, names that differ only in letter case,
// a name that looks numeric, addresses whose names come from the pairs, connections
// either side of midnight and of two months' ends, lines in another head's form with
// negative byte counts, and lines the import skips (connection lines of no calendar
// date, of no time of day or without their values, and other lines).
QByteArray mixedLog()
{
    const Connection awkward[] = {
        { "2006-05-30 08:00:00", "Склад", "Яндекс.РФ", 1024 + 128, 640 },
        { "2006-05-30 09:00:00", "склад", "яндекс.рф", 384, 1024 * 7 + 896 },
        { "2006-05-30 10:00:00", "СКЛАД", "64.233.161.99", kTie, kTie },
        { "2006-05-31 23:59:59", "Pc-Anna", "Mail.Example.RU", 128, 128 },
        { "2006-06-01 00:00:00", "pc-anna", "mail.example.ru", 128, 384 },
        { "2006-06-01 00:00:01", "PC-ANNA", "10.1.1.1", kTie, 1 },
        { "2006-05-31 12:00:00", "192.168.5.10", "64.233.161.99", 5 * 1024 + 640, 2 },
        { "2006-06-01 12:00:00", "192.168.5.11", "192.168.7.7", 9'000'000'000'000LL, 128 },
        { "2006-05-31 23:59:59", "srv1.2.corp", "Яндекс.РФ", 4096, 4096 },
        { "2006-06-15 23:59:59", "Ёлка", "ёлка.рф", 1024 * 1024 + 128, 1023 },
        { "2006-06-16 00:00:00", "ёлка", "ЁЛКА.РФ", 896, 1024 * 1024 * 1024 + 128 },
        { "2006-06-30 23:59:59", "Бухгалтерия", "192.168.7.8", 2047, 2049 },
        { "2006-07-01 00:00:00", "бухгалтерия", "192.168.7.8", 1, 0 },
        { "2006-07-01 00:00:00", "192.168.5.12", "Mail.Example.RU", 0, 0 },
        { "2006-07-02 13:00:00", "Zeta", "zeta.example", 1023, 1025 },
        { "2006-07-02 13:00:01", "zeta", "ZETA.example", 1, 1 },
        { "2006-05-31 10:00:00", "ΟΔΟΣ", "µ-box.example", 1024, 1024 + 128 },
        { "2006-05-31 10:00:01", "οδος", "μ-BOX.example", 1024 + 640, 1024 },
        { "2006-05-31 10:00:02", "ΟΔΟΣ", "Ꭰ-host", 384, 896 },
        { "2006-05-31 10:00:03", "\u212Aelvin-узел", "ꭰ-host", 1, 2 },
        { "2006-05-31 10:00:04", "kelvin-УЗЕЛ", "Ꭰ-HOST", 4, 8 },
        { "2006-07-01 00:00:05", "οδοσ", "ꭰ-HOST", 1024, 2048 },
        { "2006-06-20 10:00:00", "pc_1", "50%.example", 640, 384 },
        { "2006-06-20 10:00:01", "PC_1", "50%.EXAMPLE", 384, 640 },
    };
    const QByteArray users[] = { "Склад", "pc-anna", "192.168.5.10", "192.168.5.11", "Zeta",
        "192.168.9.9", "Ёлка", "a-first" };
    const QByteArray places[]
        = { "Mail.Example.RU", "64.233.161.99", "Яндекс.РФ", "zeta.example", "192.168.7.7" };

    QByteArrayList lines;
    lines << "192.168.0.1 May 28 00:00:00 2006 FW kernel: DROP: packet 1";
    lines << "2006-06-10T23:59:59.123456+03:00 fw1 Virel: NOTICE CONN: conn=close connsrcip=Склад "
             "conndestip=x.example origsent=-5000 termsent=-7 rule=a"
          << "2006-06-10T24:00:00+03:00 fw1 Virel: NOTICE CONN: conn=close connsrcip=Склад "
             "conndestip=x.example origsent=5 termsent=7 rule=a"
          << "2006-02-30T10:00:00+03:00 fw1 Virel: NOTICE CONN: conn=close connsrcip=Склад "
             "conndestip=x.example origsent=5 termsent=7 rule=a"
          << "192.168.0.1 Jun 31 12:00:00 2006 FW kernel: CONN: conn=close connsrcip=pc-anna "
             "conndestip=y origsent=1 termsent=1"
          << "192.168.0.1 Jun 10 25:61:61 2006 FW kernel: CONN: conn=close connsrcip=pc-anna "
             "conndestip=y origsent=1 termsent=1";
    for (const Connection& connection : awkward)
        lines << logLine(connection);
    // Ordinary traffic on every day from the 28th of May to the 3rd of July.
    const QDate first(2006, 5, 28);
    int n = 0;
    for (QDate day = first; day <= QDate(2006, 7, 3); day = day.addDays(1)) {
        for (int i = 0; i < 8; ++i, ++n) {
            const QByteArray when = day.toString(QStringLiteral("yyyy-MM-dd")).toLatin1() + ' '
                + QTime(i * 3, (n * 7) % 60, n % 60)
                      .toString(QStringLiteral("hh:mm:ss"))
                      .toLatin1();
            lines << logLine({ when.constData(), users[(n * 3) % 8], places[n % 5],
                qint64(n) * 1021 + 128 * (n % 3), qint64(n) * n * 517 + 640 * (n % 2) });
        }
        // A connection line the import cannot read, and other lines of the firewall.
        if (day.day() % 9 == 0)
            lines << "192.168.0.1 Jun 26 12:34:56 2006 FW kernel: CONN: conn=close connsrcip=";
        if (day.day() % 7 == 0)
            lines << "192.168.0.1 Jun 26 12:34:56 2006 FW kernel: NOTICE: link up"
                  << "garbage without a head"
                  << "";
    }
    QByteArray text;
    for (const QByteArray& line : lines)
        text += line + "\r\n";
    return text;
}

// Names the pairs give addresses at import, one with a comma in it, two that differ
// only in letter case.
const std::pair<const char*, const char*> kPairs[] = {
    { "192.168.5.10", "Склад, 2 этаж" },
    { "192.168.5.11", "pc-ANNA" },
    { "192.168.7.7", "Сервер" },
    { "192.168.7.8", "сервер" },
};

// One installation of the real executable with the mixed log, on base.mdb or a server.
struct Installation {
    QTemporaryDir dir;
    std::unique_ptr<ImportApp> app;
    QString serverAddress;

    StoreLocation store() const
    {
        return serverAddress.isEmpty() ? StoreLocation::file(app->folder().databaseFile())
                                       : StoreLocation::server(serverAddress);
    }

    void prepare(const QString& server)
    {
        serverAddress = server;
        app = std::make_unique<ImportApp>(dir.path(), QStringLiteral(VIREL_EXECUTABLE));
        QFile log(app->logPath());
        if (!log.open(QIODevice::WriteOnly) || log.write(mixedLog()) < 0)
            QFAIL("cannot write the log");
        log.close();
        app->saveSettings({});
        if (!server.isEmpty()) {
            QFile ini(app->folder().serverAddressFile());
            QVERIFY(ini.open(QIODevice::WriteOnly));
            ini.write(server.toUtf8() + '\n');
        } else {
            Database file
                = Database::open(app->folder().databaseFile(), Database::OpenMode::CreateIfMissing);
            createSchema(file);
        }
        Database database = openStore(store(), {});
        for (const auto& [address, name] : kPairs)
            database.execute("INSERT INTO IPandDomain (RealIP, DomainName) VALUES (?, ?)",
                { QString::fromUtf8(address), QString::fromUtf8(name) });
    }

    ImportExit run(const QStringList& arguments) const
    {
        QProcess process;
        process.setProcessEnvironment(commandEnvironment());
        process.start(app->folder().path() + QStringLiteral("/virel-traffic"), arguments);
        return ImportApp::finish(process);
    }

    // Every record and every pair but its key, sorted as bytes.
    QStringList contents() const
    {
        Database database = Database::connect(store());
        QStringList rows;
        const ResultSet records = ResultSet::query(database,
            "SELECT date, conn, connipproto, connrecvif, connsrcip, connsrcport, conndestif, "
            "conndestip, conndestport, origsent, termsent, rule FROM Statistic");
        for (const QVariantList& row : records.rows()) {
            QStringList fields;
            for (const QVariant& value : row)
                fields << value.toString();
            rows << fields.join(u'|');
        }
        const ResultSet pairs
            = ResultSet::query(database, "SELECT RealIP, DomainName FROM IPandDomain");
        for (const QVariantList& row : pairs.rows())
            rows << QStringLiteral("pair %1=%2").arg(row[0].toString(), row[1].toString());
        std::sort(rows.begin(), rows.end(),
            [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });
        return rows;
    }
};

QString describeDifference(const QByteArray& file, const QByteArray& server)
{
    const QByteArrayList a = file.split('\n');
    const QByteArrayList b = server.split('\n');
    for (qsizetype i = 0; i < qMax(a.size(), b.size()); ++i)
        if (a.value(i) != b.value(i))
            return QStringLiteral("line %1: base.mdb \"%2\", server \"%3\"")
                .arg(i + 1)
                .arg(QString::fromUtf8(a.value(i).trimmed()),
                    QString::fromUtf8(b.value(i).trimmed()));
    return {};
}

} // namespace

class TestEnginesAgree : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (!m_server.isOpen())
            QSKIP("no test server: VIREL_TEST_POSTGRES is not set");
        m_file.prepare({});
        m_onServer.prepare(m_server.address());
        const ImportExit file = m_file.run({ QStringLiteral("--import") });
        const ImportExit server = m_onServer.run({ QStringLiteral("--import") });
        QVERIFY2(file.isNormal(ExitDone), qPrintable(file.describe()));
        QCOMPARE(server.out, file.out);
        QCOMPARE(server.err, file.err);
        QVERIFY(!QFileInfo::exists(m_onServer.app->folder().databaseFile()));
        QCOMPARE(m_onServer.contents(), m_file.contents());
    }

    void reportsAgree_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("hasTraffic");
        const struct {
            const char* name;
            const char* from;
            const char* to;
            bool hasTraffic;
        } spans[] = {
            { "one day", "31.05.2006", "31.05.2006", true },
            { "a month's end", "30.06.2006", "1.07.2006", true },
            { "the whole range", "1.05.2006", "31.07.2006", true },
            { "no traffic", "1.01.2007", "2.01.2007", false },
        };
        const struct {
            const char* name;
            QStringList arguments;
        } users[] = {
            { "every named user", {} },
            { "users in another letter case",
                { QStringLiteral("--users"),
                    QStringLiteral("СКЛАД,PC-ANNA,ЁЛКА.РФ,zeta,MAIL.example.ru,яндекс.РФ") } },
            { "letters of other case pairs",
                { QStringLiteral("--users"),
                    QStringLiteral("οδοσ,µ-BOX.example,ꭰ-HOST,KELVIN-узел") } },
            { "a user with a comma and a numeric one",
                { QStringLiteral("--users"), QStringLiteral("\"Склад, 2 этаж\",192.168.9.9"),
                    QStringLiteral("--users"), QStringLiteral("сервер,mail.example.ru") } },
        };
        for (const auto& span : spans)
            for (int kind = 0; kind <= 3; ++kind)
                for (const auto& chosen : users)
                    QTest::addRow("%s, kind %d, %s", span.name, kind, chosen.name)
                        << (QStringList { QStringLiteral("--report"),
                                QString::fromLatin1(span.from), QString::fromLatin1(span.to),
                                QStringLiteral("--kind"), QString::number(kind) }
                               + chosen.arguments)
                        << span.hasTraffic;
    }

    void reportsAgree()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, hasTraffic);
        const ImportExit file = m_file.run(arguments);
        const ImportExit server = m_onServer.run(arguments);
        QVERIFY2(file.isNormal(ExitDone), qPrintable(file.describe()));
        QVERIFY2(server.out == file.out, qPrintable(describeDifference(file.out, server.out)));
        QCOMPARE(server.err, file.err);
        QCOMPARE(server.code, file.code);
        // The heading row and, where there was traffic, the users' rows.
        QCOMPARE(file.out.count('\n') > 1, hasTraffic);
    }

    // --names asks one scripted resolver for both stores: the same pairs are added and
    // the same records rewritten, and the reports after it agree again.
    void namesAgree()
    {
        ScriptedResolver resolver;
        resolver.setName(QStringLiteral("64.233.161.99"), "Google.COM");
        resolver.setName(QStringLiteral("192.168.9.9"), "склад");
        resolver.setName(QStringLiteral("192.168.5.12"), "Pc-Anna");
        resolver.setName(QStringLiteral("10.1.1.1"), "Яндекс.рф");
        QStringList outputs;
        for (Installation* installation : { &m_file, &m_onServer }) {
            QString out;
            QString err;
            QTextStream outStream(&out);
            QTextStream errStream(&err);
            const int code = runCommand(parseCommandLine({ QStringLiteral("--names") }),
                installation->app->folder(), outStream, errStream, resolver);
            outStream.flush();
            errStream.flush();
            QCOMPARE(err, QString());
            QCOMPARE(code, int(ExitDone));
            outputs << out;
        }
        QCOMPARE(outputs.at(1), outputs.at(0));
        QVERIFY2(!outputs.at(0).contains(QStringLiteral("Заменено адресов на имена 0")),
            qPrintable(outputs.at(0)));
        QCOMPARE(m_onServer.contents(), m_file.contents());

        for (int kind = 0; kind <= 3; ++kind) {
            for (const QStringList& users : { QStringList {},
                     QStringList {
                         QStringLiteral("--users"), QStringLiteral("склад,google.com") } }) {
                const QStringList arguments = QStringList { QStringLiteral("--report"),
                    QStringLiteral("1.05.2006"), QStringLiteral("31.07.2006"),
                    QStringLiteral("--kind"), QString::number(kind) }
                    + users;
                reportsOfBothAgree(arguments);
                if (QTest::currentTestFailed())
                    return;
            }
        }
    }

    // --archive of June on both, after the naming: the same records (the summaries of
    // June's days, the records kept) and the same reports over the archived and the
    // kept days.
    void archiveAgrees()
    {
        const QStringList archive { QStringLiteral("--archive"), QStringLiteral("1.06.2006"),
            QStringLiteral("1.07.2006") };
        const ImportExit file = m_file.run(archive);
        const ImportExit server = m_onServer.run(archive);
        QVERIFY2(file.isNormal(ExitDone), qPrintable(file.describe()));
        QVERIFY2(server.isNormal(ExitDone), qPrintable(server.describe()));
        const QStringList archived = m_file.contents();
        QVERIFY(!archived.filter(QStringLiteral("|Arc|")).isEmpty());
        QCOMPARE(m_onServer.contents(), archived);
        for (int kind = 0; kind <= 3; ++kind) {
            const QStringList arguments { QStringLiteral("--report"), QStringLiteral("1.05.2006"),
                QStringLiteral("31.07.2006"), QStringLiteral("--kind"), QString::number(kind) };
            reportsOfBothAgree(arguments);
            if (QTest::currentTestFailed())
                return;
        }
    }

private:
    // The report of `arguments` from both stores, byte for byte.
    void reportsOfBothAgree(const QStringList& arguments)
    {
        const ImportExit file = m_file.run(arguments);
        const ImportExit server = m_onServer.run(arguments);
        QVERIFY2(file.isNormal(ExitDone), qPrintable(file.describe()));
        QVERIFY2(server.out == file.out,
            qPrintable(arguments.join(u' ') + QStringLiteral(": ")
                + describeDifference(file.out, server.out)));
    }

    ScratchServer m_server;
    Installation m_file;
    Installation m_onServer;
};

QTEST_GUILESS_MAIN(TestEnginesAgree)
#include "tst_enginesagree.moc"
