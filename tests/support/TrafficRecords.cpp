/*
 * Inserts single rows into Statistic and IPandDomain for tests; a traffic row varies only in date,
 * addresses and byte counts.
 */
#include "TrafficRecords.h"

#include "store/Database.h"

namespace virel::test {

void addTraffic(Database& database, const Traffic& record)
{
    // The five values fill the question marks in column order: date, connsrcip, conndestip,
    // origsent, termsent.
    database.execute("INSERT INTO Statistic (date, conn, connipproto, connrecvif, connsrcip, "
                     "connsrcport, conndestif, conndestip, conndestport, origsent, termsent, rule) "
                     "VALUES (?, 'open', 'TCP', 'lan', ?, 3345, 'wan', ?, 80, ?, ?, 'LAN_to_WAN')",
        { record.date, record.source, record.destination, record.origsent, record.termsent });
}

void addName(Database& database, const QString& realIp, const QString& domainName)
{
    database.execute(
        "INSERT INTO IPandDomain (RealIP, DomainName) VALUES (?, ?)", { realIp, domainName });
}

} // namespace virel::test
