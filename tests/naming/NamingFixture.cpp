/*
 * Sets up a throwaway store for the naming tests and moves address pairs in and out of it with
 * plain SQL. The constructor picks the engine, and the same inserts and queries then run on either
 * one. Rows are read back in id order, so a test can compare them by position with what it added.
 */
#include "NamingFixture.h"

#include "store/ResultSet.h"
#include "store/Schema.h"

#include "ScratchServer.h"

#include <QtTest>

#include <stdexcept>

namespace virel::test {
namespace {

QList<AddressPair> pairsOf(Database& database, const char* sql)
{
    QList<AddressPair> pairs;
    // The query must select at least two columns, as the first two of each row become the pair.
    const ResultSet rows = ResultSet::query(database, sql);
    for (const QVariantList& row : rows.rows())
        pairs.append({ row[0].toString(), row[1].toString() });
    return pairs;
}

} // namespace

NamingFixture::NamingFixture(Engine engine)
{
    if (!m_dir.isValid())
        throw std::runtime_error("no temporary folder");
    if (engine == Engine::Server) {
        m_server = std::make_unique<ScratchServer>();
        if (m_server->isOpen())
            m_database = openStore(StoreLocation::server(m_server->address()),
                m_dir.filePath(QStringLiteral("empty.mdb")));
        // Leaves even when no test server is open: m_database then stays closed, isOpen() is
        // false, and the caller must skip before adding anything.
        return;
    }
    m_database = Database::open(file(), Database::OpenMode::CreateIfMissing);
    createSchema(m_database);
}

// The store (declared last) closes before its scratch schema is dropped.
NamingFixture::~NamingFixture() = default;

QString NamingFixture::file() const
{
    return m_dir.filePath(QStringLiteral("base.mdb"));
}

// Date and byte counts are the same for each record, so all of them fall on one day and differ
// only in their two addresses.
void NamingFixture::addRecords(const QList<AddressPair>& records)
{
    for (const auto& [source, destination] : records)
        m_database.execute("insert into Statistic (date, conn, connsrcip, conndestip, origsent, "
                           "termsent) values ('2006-06-26 10:00:00', 'open', ?, ?, 3, 5)",
            { source, destination });
}

void NamingFixture::addPairs(const QList<AddressPair>& pairs)
{
    for (const auto& [address, name] : pairs)
        m_database.execute(
            "insert into IPandDomain (RealIP, DomainName) values (?, ?)", { address, name });
}

QList<AddressPair> NamingFixture::records()
{
    return pairsOf(m_database, "select connsrcip, conndestip from Statistic order by id");
}

QList<AddressPair> NamingFixture::pairs()
{
    return pairsOf(m_database, "select RealIP, DomainName from IPandDomain order by id");
}

void addEngineColumn()
{
    QTest::addColumn<NamingFixture::Engine>("engine");
    QTest::newRow("file") << NamingFixture::Engine::File;
    QTest::newRow("server") << NamingFixture::Engine::Server;
}

QStringList pairTexts(const QList<AddressPair>& pairs)
{
    QStringList texts;
    for (const auto& [first, second] : pairs)
        texts << first + u'=' + second;
    return texts;
}

} // namespace virel::test
