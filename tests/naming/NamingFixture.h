#pragma once

#include "store/Database.h"

#include <QList>
#include <QMetaType>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

#include <utility>

namespace virel::test {

class ScratchServer;

using AddressPair = std::pair<QString, QString>;

// A traffic database of its own in a temporary folder, with records that carry only
// what naming reads: their source and destination.
class NamingFixture {
public:
    enum class Engine { File, Server };

    // On the server: a scratch schema on the test server (VIREL_TEST_POSTGRES); isOpen()
    // is false when no test server is named, and the test skips.
    explicit NamingFixture(Engine engine = Engine::File);
    ~NamingFixture();

    bool isOpen() const { return m_database.isOpen(); }
    StoreLocation location() const { return m_database.location(); }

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
    std::unique_ptr<ScratchServer> m_server;
    Database m_database;
};

// The engines a naming test runs on: the column "engine" with the rows "file" and
// "server".
void addEngineColumn();

// "a=b" for each pair, for readable comparisons.
QStringList pairTexts(const QList<AddressPair>& pairs);

} // namespace virel::test

Q_DECLARE_METATYPE(virel::test::NamingFixture::Engine)
