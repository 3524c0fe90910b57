#pragma once

#include <QByteArray>
#include <QByteArrayList>

namespace virel::test {

// A connection line as the firewall writes it through the syslog server, dated
// 2006-06-26 12:34:56. `sent` goes into origsent, so lines that differ only in it
// are still different lines.
inline QByteArray connectionLine(const QByteArray& source,
    const QByteArray& destination = QByteArrayLiteral("64.233.161.99"), qint64 sent = 0,
    const QByteArray& rule = QByteArrayLiteral("LAN_to_WAN"))
{
    return QByteArrayLiteral("192.168.0.1 Jun 26 12:34:56 2006 FW kernel: CONN: conn=open "
                             "connipproto=TCP connrecvif=lan connsrcip=")
        + source + QByteArrayLiteral(" connsrcport=3345 conndestif=wan conndestip=") + destination
        + QByteArrayLiteral(" conndestport=80 origsent=") + QByteArray::number(sent)
        + QByteArrayLiteral(" termsent=0 rule=") + rule;
}

// A connection line from 10.0.0.<n>: its source tells which line a record came from.
inline QByteArray numberedLine(int n)
{
    return connectionLine("10.0.0." + QByteArray::number(n));
}

// A line of the log that is not a connection record.
inline QByteArray otherLine(qint64 number = 0)
{
    return QByteArrayLiteral("192.168.0.1 Jun 26 12:34:56 2006 FW kernel: DROP: packet ")
        + QByteArray::number(number);
}

// The bytes of a log file: every line followed by `end`.
inline QByteArray logText(
    const QByteArrayList& lines, const QByteArray& end = QByteArrayLiteral("\r\n"))
{
    QByteArray text;
    for (const QByteArray& line : lines)
        text += line + end;
    return text;
}

} // namespace virel::test
