#include "naming/AddressReplacement.h"

#include "core/StoreError.h"
#include "store/Database.h"
#include "store/ResultSet.h"
#include "store/Transaction.h"

#include <sqlite3.h>

namespace virel {
namespace {

// The columns compare without letter case, so "=" alone finds the records through
// the address index but would also take a value that differs from the address only
// in case; the second, binary comparison keeps exactly the address.
constexpr const char* kReplaceDestinationSql
    = "update Statistic set conndestip = ?1 where conndestip = ?2 "
      "and conndestip = ?2 collate binary";
constexpr const char* kReplaceSourceSql
    = "update Statistic set connsrcip = ?1 where connsrcip = ?2 "
      "and connsrcip = ?2 collate binary";

} // namespace

AddressReplacement::AddressReplacement(Database& database, QObject* parent)
    : QObject(parent)
    , m_database(database)
{
}

bool AddressReplacement::start()
{
    if (m_running)
        return false;
    m_running = true;
    m_pairs.clear();
    m_next = 0;
    m_sinceTitle = 0;
    m_replaced = 0;
    scheduleNext(&AddressReplacement::readPairs);
    return true;
}

void AddressReplacement::scheduleNext(void (AddressReplacement::*step)())
{
    QMetaObject::invokeMethod(this, step, Qt::QueuedConnection);
}

void AddressReplacement::readPairs()
{
    try {
        // Where two pairs carry one address, the name that sorts first wins; the key
        // column settles equal names, as it does for the import.
        const ResultSet pairs = ResultSet::query(
            m_database, "select RealIP, DomainName from IPandDomain order by DomainName, id");
        m_pairs.reserve(pairs.rowCount());
        for (const QVariantList& row : pairs.rows())
            m_pairs.append({ row[0].toString(), row[1].toString() });
    } catch (const std::exception& error) {
        m_running = false;
        Q_EMIT failed(reasonOf(error), 0);
        return;
    }
    if (m_pairs.isEmpty()) {
        m_running = false;
        Q_EMIT finished(0);
        return;
    }
    replaceGroup();
}

void AddressReplacement::replaceGroup()
{
    const qsizetype lastIndex = m_pairs.size() - 1;
    int replaced = 0;
    try {
        const qsizetype end = qMin(m_pairs.size(), m_next + m_pairsPerGroup);
        Transaction transaction(m_database);
        Statement destination = m_database.prepare(kReplaceDestinationSql);
        Statement source = m_database.prepare(kReplaceSourceSql);
        for (qsizetype i = m_next; i < end; ++i) {
            const Pair& pair = m_pairs[i];
            if (!pair.name.isEmpty() && pair.name != pair.address) {
                bool rewroteAny = false;
                for (Statement* update : { &destination, &source }) {
                    update->bind(1, pair.name);
                    update->bind(2, pair.address);
                    update->run();
                    rewroteAny = rewroteAny || sqlite3_changes(m_database.handle()) > 0;
                }
                replaced += rewroteAny ? 1 : 0;
            }
            if (++m_sinceTitle > 10) {
                Q_EMIT progress(
                    QStringLiteral("Идет замена IP адресов на имена. Выполнено: %1 из %2")
                        .arg(i)
                        .arg(lastIndex));
                m_sinceTitle = 0;
            }
        }
        transaction.commit();
        m_next = end;
    } catch (const std::exception& error) {
        m_running = false;
        m_pairs.clear();
        Q_EMIT failed(reasonOf(error), m_replaced);
        return;
    }
    m_replaced += replaced;
    if (m_next < m_pairs.size()) {
        scheduleNext(&AddressReplacement::replaceGroup);
        return;
    }
    m_running = false;
    m_pairs.clear();
    Q_EMIT finished(m_replaced);
}

} // namespace virel
