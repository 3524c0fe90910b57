#pragma once

#include "store/Database.h"

#include <QList>
#include <QStringList>
#include <QTemporaryDir>

#include <utility>

namespace virel::test {

using AddressPair = std::pair<QString, QString>;

// A traffic database of its own in a temporary folder, with records that carry only
// what naming reads: their source and destination.
class NamingFixture {
public:
    NamingFixture();

    Database& database() { return m_database; }
    QString file() const;

    // Records as (source, destination).
    void addRecords(const QList<AddressPair>& records);
    // Pairs as (address, name).
    void addPairs(const QList<AddressPair>& pairs);

    QList<AddressPair> records();
    QList<AddressPair> pairs();

private:
    QTemporaryDir m_dir;
    Database m_database;
};

// "a=b" for each pair, for readable comparisons.
QStringList pairTexts(const QList<AddressPair>& pairs);

} // namespace virel::test
