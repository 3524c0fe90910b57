#pragma once

#include <QString>

namespace virel {
class Database;
}

namespace virel::test {

// One traffic record as the reports read it: when, from where to where, and the two
// byte counts; the other columns hold what an import of an open line stores.
struct Traffic {
    QString date;
    QString source;
    QString destination = QStringLiteral("64.233.161.99");
    qint64 origsent = 0;
    qint64 termsent = 0;
};

void addTraffic(Database& database, const Traffic& record);
// An address-name pair of IPandDomain.
void addName(Database& database, const QString& realIp, const QString& domainName);

} // namespace virel::test
