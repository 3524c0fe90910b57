// The log as a Linux firewall's messages reach it: a real rsyslogd, run as a child of
// the test with a configuration of its own, receives them on a loopback UDP port and
// writes them into files in both of its file formats, which the import then reads.
#include "logimport/ImportRun.h"
#include "store/Database.h"
#include "store/ResultSet.h"
#include "store/Schema.h"

#include "TestFolder.h"

#include <QtTest>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>

using namespace virel;

namespace {

const QString kTraditionalLog = QStringLiteral("traditional.log");
const QString kRfc3339Log = QStringLiteral("rfc3339.log");
// Everything not from the firewall: the test's own probes.
const QString kOtherLog = QStringLiteral("other.log");
// The firewall's tag: the configuration picks its messages by it.
const QString kTag = QStringLiteral("Virel");

// One message the firewall sends, and the record it must become (all but the date, in
// the column order of Statistic after it).
struct Sent {
    QString message;
    QVariantList record;
};

const QList<Sent> kSent {
    { QStringLiteral("NOTICE CONN: conn=open connipproto=TCP connrecvif=lan "
                     "connsrcip=192.168.0.33 connsrcport=2345 conndestif=wan "
                     "conndestip=82.186.75.177 conndestport=80 origsent=0 termsent=0 "
                     "rule=LAN_to_WAN"),
        { "open", "TCP", "lan", "192.168.0.33", 2345, "wan", "82.186.75.177", 80, 0, 0,
            "LAN_to_WAN" } },
    { QStringLiteral("NOTICE CONN: conn=close connipproto=TCP connrecvif=lan "
                     "connsrcip=192.168.0.33 connsrcport=2345 conndestif=wan "
                     "conndestip=82.186.75.177 conndestport=80 origsent=5000000000 "
                     "termsent=80520 rule=LAN_to_WAN"),
        { "close", "TCP", "lan", "192.168.0.33", 2345, "wan", "82.186.75.177", 80,
            qint64(5000000000), 80520, "LAN_to_WAN" } },
    { QStringLiteral("NOTICE CONN: conn=close connipproto=UDP connrecvif=wan "
                     "connsrcip=24.92.175.45 connsrcport=24904 conndestif=dmz "
                     "conndestip=192.168.1.11 conndestport=53 origsent=75 termsent=146 "
                     "rule=WAN_to_DMZ_DNS"),
        { "close", "UDP", "wan", "24.92.175.45", 24904, "dmz", "192.168.1.11", 53, 75, 146,
            "WAN_to_DMZ_DNS" } },
};
// A message of the firewall that is not about a connection: the import counts it.
const QString kNotConnection = QStringLiteral("NOTICE SYSTEM: configuration reloaded");

// A UDP port on the loopback that nothing is bound to just now.
std::optional<quint16> freeLoopbackPort()
{
    const int probe = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (probe < 0)
        return std::nullopt;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t size = sizeof address;
    std::optional<quint16> port;
    if (::bind(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0
        && ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    ::close(probe);
    return port;
}

// The configuration: the firewall's messages into one file in each format, the way the
// README shows it, and nothing else of the machine's logging.
QByteArray configuration(const test::TestFolder& folder, quint16 port)
{
    return QStringLiteral(
        "global(workDirectory=\"%1\")\n"
        "module(load=\"imudp\")\n"
        "input(type=\"imudp\" address=\"127.0.0.1\" port=\"%2\" ruleset=\"firewall\")\n"
        "ruleset(name=\"firewall\") {\n"
        "    if $programname == \"%3\" then {\n"
        "        action(type=\"omfile\" file=\"%4\" template=\"RSYSLOG_TraditionalFileFormat\")\n"
        "        action(type=\"omfile\" file=\"%5\" template=\"RSYSLOG_FileFormat\")\n"
        "    } else {\n"
        "        action(type=\"omfile\" file=\"%6\")\n"
        "    }\n"
        "}\n")
        .arg(folder.file(QStringLiteral("work")), QString::number(port), kTag,
            folder.file(kTraditionalLog), folder.file(kRfc3339Log), folder.file(kOtherLog))
        .toUtf8();
}

qsizetype lineCount(const test::TestFolder& folder, const QString& name)
{
    return folder.exists(name) ? folder.read(name).count('\n') : 0;
}

// Polls until the file holds `lines` lines; false when it did not within a generous wait.
bool waitForLines(const test::TestFolder& folder, const QString& name, qsizetype lines)
{
    QDeadlineTimer deadline(30000);
    while (lineCount(folder, name) < lines) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(20);
    }
    return true;
}

} // namespace

class TestRsyslogImport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void importsEveryRecord_data();
    void importsEveryRecord();

private:
    // Sends one message to the daemon as a host on the network would.
    bool send(const QString& tag, const QString& message, bool rfc3164);
    // Stops the daemon, and says so where it could not be stopped.
    void stop();

    test::TestFolder m_folder;
    QProcess m_daemon;
    quint16 m_port = 0;
    // The local time before the first message and after the last one reached the files.
    QString m_sentFrom;
    QString m_sentTo;
};

void TestRsyslogImport::initTestCase()
{
    const QString rsyslogd = QStandardPaths::findExecutable(QStringLiteral("rsyslogd"),
        { QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"), QStringLiteral("/usr/bin") });
    if (rsyslogd.isEmpty())
        QSKIP("rsyslogd is not installed (Debian package rsyslog)");
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("logger")).isEmpty(),
        "logger is not installed (Debian package bsdutils)");

    const std::optional<quint16> port = freeLoopbackPort();
    QVERIFY2(port, "no free UDP port on the loopback");
    m_port = *port;
    QVERIFY(QDir(m_folder.path()).mkdir(QStringLiteral("work")));
    m_folder.write(QStringLiteral("rsyslog.conf"), configuration(m_folder, m_port));

    // In the foreground as a child of the test, with its own pid file: never a daemon of
    // the machine.
    m_daemon.setProcessChannelMode(QProcess::MergedChannels);
    m_daemon.start(rsyslogd,
        { QStringLiteral("-n"), QStringLiteral("-f"), m_folder.file(QStringLiteral("rsyslog.conf")),
            QStringLiteral("-i"), m_folder.file(QStringLiteral("rsyslogd.pid")) });
    QVERIFY2(m_daemon.waitForStarted(), qPrintable(m_daemon.errorString()));

    // A UDP message sent before the daemon listens is lost: probe until one arrives.
    QDeadlineTimer ready(30000);
    while (lineCount(m_folder, kOtherLog) == 0) {
        QVERIFY2(m_daemon.state() == QProcess::Running,
            qPrintable(
                QStringLiteral("rsyslogd ended: ") + QString::fromLocal8Bit(m_daemon.readAll())));
        QVERIFY2(!ready.hasExpired(), "rsyslogd took no message on the loopback port");
        QVERIFY(send(QStringLiteral("probe"), QStringLiteral("ready?"), true));
        QTest::qWait(100);
    }

    m_sentFrom = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Firewalls send the BSD form; newer senders RFC 5424. Both, in turn.
    bool rfc3164 = true;
    for (const Sent& sent : kSent) {
        QVERIFY(send(kTag, sent.message, rfc3164));
        rfc3164 = !rfc3164;
    }
    QVERIFY(send(kTag, kNotConnection, rfc3164));
    const qsizetype lines = kSent.size() + 1;
    QVERIFY2(waitForLines(m_folder, kTraditionalLog, lines), "the traditional file stays short");
    QVERIFY2(waitForLines(m_folder, kRfc3339Log, lines), "the RFC 3339 file stays short");
    m_sentTo = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    stop();
}

void TestRsyslogImport::cleanupTestCase()
{
    stop();
}

bool TestRsyslogImport::send(const QString& tag, const QString& message, bool rfc3164)
{
    QStringList arguments { QStringLiteral("-n"), QStringLiteral("127.0.0.1"), QStringLiteral("-P"),
        QString::number(m_port), QStringLiteral("-d"), QStringLiteral("-t"), tag };
    arguments << (rfc3164 ? QStringLiteral("--rfc3164") : QStringLiteral("--rfc5424"));
    arguments << message;
    return QProcess::execute(QStringLiteral("logger"), arguments) == 0;
}

void TestRsyslogImport::stop()
{
    if (m_daemon.state() == QProcess::NotRunning)
        return;
    m_daemon.terminate();
    if (!m_daemon.waitForFinished(10000)) {
        m_daemon.kill();
        m_daemon.waitForFinished();
    }
}

void TestRsyslogImport::importsEveryRecord_data()
{
    QTest::addColumn<QString>("file");
    // How every line of the file starts: the form the import must read.
    QTest::addColumn<QString>("lineStart");

    QTest::newRow("traditional") << kTraditionalLog
                                 << QStringLiteral(
                                        "^[A-Z][a-z]{2} [ 1-3][0-9] \\d\\d:\\d\\d:\\d\\d ");
    QTest::newRow("RFC 3339")
        << kRfc3339Log
        << QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(\\.\\d+)?[+-]\\d\\d:\\d\\d ");
}

void TestRsyslogImport::importsEveryRecord()
{
    QFETCH(QString, file);
    QFETCH(QString, lineStart);

    const QByteArray log = m_folder.read(file);
    const QRegularExpression form(lineStart);
    for (const QByteArray& line : log.split('\n')) {
        if (!line.isEmpty())
            QVERIFY2(form.match(QString::fromUtf8(line)).hasMatch(), line.constData());
    }

    test::TestFolder folder;
    Database db = openWorkingDatabase(
        folder.file(QStringLiteral("base.mdb")), folder.file(QStringLiteral("empty.mdb")));
    const ImportResult result = importLog(db, m_folder.file(file), {});

    QCOMPARE(result.recordsAppended, kSent.size());
    QCOMPARE(result.notConnectionLines, 1);
    QCOMPARE(result.unreadableLines, 0);
    const ResultSet rows = ResultSet::query(db, "select * from Statistic order by 1");
    QCOMPARE(rows.rowCount(), kSent.size());
    for (int row = 0; row < kSent.size(); ++row) {
        // The time the daemon stamped, to the second, as the local time of this machine.
        const QString date = rows.value(row, 1).toString();
        QVERIFY2(date >= m_sentFrom && date <= m_sentTo,
            qPrintable(
                QStringLiteral("%1 is not within %2 to %3").arg(date, m_sentFrom, m_sentTo)));
        const QVariantList& expected = kSent[row].record;
        for (int column = 0; column < expected.size(); ++column)
            QCOMPARE(rows.value(row, column + 2).toString(), expected[column].toString());
    }
}

QTEST_GUILESS_MAIN(TestRsyslogImport)
#include "tst_rsyslogimport.moc"
