/*
 * Runs one lookup pass over a list of pairs and updates their names in the database batch by
 * batch. start() resets the counters, opens the connection and hands the addresses to the
 * pipeline, whose resolved signal leads to store() and whose finished signal leads to finish().
 * The pairs and the addresses share one order, so a batch's position alone tells which rows it
 * names.
 */
#include "naming/RepeatSearch.h"

#include "core/AppError.h"
#include "naming/NameDiscovery.h"
#include "naming/NamingTexts.h"
#include "naming/PingMe.h"
#include "store/Database.h"
#include "store/ResultSet.h"
#include "store/Transaction.h"

namespace virel {

RepeatSearch::RepeatSearch(StoreLocation store, ReverseResolver& resolver, QObject* parent)
    : QObject(parent)
    , m_store(std::move(store))
    , m_lookups(resolver)
{
    connect(&m_lookups, &LookupPipeline::resolved, this, &RepeatSearch::store);
    connect(&m_lookups, &LookupPipeline::finished, this, &RepeatSearch::finish);
}

bool RepeatSearch::start(const ResultSet& found)
{
    // Checked before anything is cleared, since store() still indexes m_pairs for the run under
    // way.
    if (m_lookups.isRunning())
        return false;
    m_pairs.clear();
    m_named = 0;
    m_namesLost = 0;
    m_firstReason.clear();
    try {
        m_database = Database::connect(m_store);
    } catch (const std::exception& error) {
        // Nothing to store the names on: the search does not begin, and says why.
        m_namesLost = 0;
        // Queued, so failed() arrives only after start() has returned true. The sockets are not
        // started on this path, and finish() is not needed to stop them.
        QMetaObject::invokeMethod(
            this,
            [this, reason = reasonOf(error)] {
                Q_EMIT failed(NamingFailure { NamingFailure::Kind::SearchNotStarted, reason }, 0);
            },
            Qt::QueuedConnection);
        return true;
    }
    QStringList addresses;
    for (const QVariantList& row : found.rows()) {
        m_pairs.append({ row[0].toLongLong(), row[1].toString() });
        addresses << row[1].toString();
    }
    PingMe::StartSockets();
    m_lookups.start(addresses);
    return true;
}

void RepeatSearch::store(qsizetype first, const QStringList& names)
{
    QList<std::pair<std::int64_t, QString>> renamed;
    for (qsizetype k = 0; k < names.size(); ++k) {
        // With first = 20 and k = 0 this reports pair 21 of the total.
        Q_EMIT progress(repeatSearchProgressText(first + k + 1, m_pairs.size()));
        // An empty name would leave the pair with no text at all: it stays unnamed.
        const QString& name = names[k];
        if (!name.isEmpty() && name != PingMe::noEntry())
            renamed.append({ m_pairs[first + k].id, storedName(name) });
    }
    if (renamed.isEmpty())
        return;
    try {
        // One transaction per batch: m_named grows only after the commit, so a failure midway
        // counts the whole batch as lost.
        Transaction transaction(m_database);
        Statement rename
            = m_database.prepare("update IPandDomain set DomainName = ?1 where id = ?2");
        for (const auto& [id, name] : renamed) {
            rename.bind(1, name);
            rename.bind(2, id);
            rename.run();
        }
        transaction.commit();
    } catch (const std::exception& error) {
        // Like discovery, the search goes on past what it cannot store, and says so.
        m_namesLost += renamed.size();
        // Later failures add to the count but keep the first reason.
        if (m_firstReason.isEmpty())
            m_firstReason = reasonOf(error);
        return;
    }
    m_named += int(renamed.size());
}

void RepeatSearch::finish()
{
    // Pairs with the StartSockets() in start().
    PingMe::StopSockets();
    m_pairs.clear();
    m_database.close();
    if (m_namesLost > 0)
        Q_EMIT failed(
            NamingFailure { NamingFailure::Kind::NamesNotStored, m_firstReason, m_namesLost },
            m_named);
    else
        Q_EMIT finished(m_named);
}

} // namespace virel
