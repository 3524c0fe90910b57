#include "naming/NameDiscovery.h"

#include "core/StoreError.h"
#include "naming/PingMe.h"
#include "store/Database.h"
#include "store/ResultSet.h"
#include "store/Transaction.h"

#include <QSet>

#include <utility>

namespace virel {
namespace {

constexpr qsizetype kNameLimit = 254;
// How long answers wait to be stored together, and how many may wait at most.
constexpr int kAppendDelayMs = 200;
constexpr std::size_t kPendingLimit = 1024;

// Both passes take the distinct values that begin and end with a digit: the addresses
// the import stored, and names that happen to look like them.
constexpr const char* kDestinationCandidatesSql
    = "select conndestip from Statistic where conndestip like '%[0-9]' "
      "and conndestip like '[0-9]%' group by conndestip order by conndestip";
constexpr const char* kSourceCandidatesSql
    = "select connsrcip from Statistic where connsrcip like '%[0-9]' "
      "and connsrcip like '[0-9]%' group by connsrcip order by connsrcip";

} // namespace

QString storedName(const QString& name)
{
    if (name.size() <= kNameLimit)
        return name;
    return QStringLiteral("~") + name.right(kNameLimit - 2);
}

NameDiscovery::NameDiscovery(Database& database, ReverseResolver& resolver, QObject* parent)
    : QObject(parent)
    , m_database(database)
    , m_lookups(resolver)
{
    connect(&m_lookups, &LookupPipeline::resolved, this, &NameDiscovery::store);
    connect(&m_lookups, &LookupPipeline::finished, this, &NameDiscovery::finish);
    m_appendTimer.setSingleShot(true);
    m_appendTimer.setInterval(kAppendDelayMs);
    connect(&m_appendTimer, &QTimer::timeout, this, &NameDiscovery::appendPending);
}

bool NameDiscovery::start()
{
    if (m_running)
        return false;
    m_running = true;
    m_result = {};
    m_pairsLost = 0;
    m_firstReason.clear();
    m_plan.clear();
    m_knownAddresses.clear();
    m_knownTexts.clear();

    PingMe::StartSockets();
    try {
        const ResultSet pairs
            = ResultSet::query(m_database, "select RealIP, DomainName from IPandDomain");
        for (const QVariantList& pair : pairs.rows()) {
            m_knownAddresses.insert(pair[0].toString());
            m_knownTexts.insert(pair[0].toString());
            m_knownTexts.insert(pair[1].toString());
        }
    } catch (const std::exception& error) {
        // Without the known pairs every address would get a second pair: none is looked
        // up, and the run says why.
        m_result.failure = QStringLiteral("пары адрес-имя не прочитаны: %1").arg(reasonOf(error));
    }
    Q_EMIT progress(QStringLiteral("Поиск имен доменов для входящих соединений... Ждите"));

    // Both candidate lists are read now, so the lookups of the source pass can run
    // while the pairs of the destination pass are still being stored; the destination
    // pass changes no traffic record that the source pass reads.
    if (!m_result.failure) {
        planPass(Pass::Destination, kDestinationCandidatesSql);
        planPass(Pass::Source, kSourceCandidatesSql);
    }
    QStringList addresses;
    addresses.reserve(qsizetype(m_plan.size()));
    for (const Lookup& lookup : m_plan)
        addresses << lookup.candidate;
    m_lookups.start(addresses);
    return true;
}

// Only the candidates without a known pair are looked up; the others change nothing,
// not even the title.
void NameDiscovery::planPass(Pass pass, const char* candidatesSql)
{
    QStringList candidates;
    try {
        const ResultSet found = ResultSet::query(m_database, candidatesSql);
        for (const QVariantList& row : found.rows())
            candidates << row[0].toString();
    } catch (const std::exception& error) {
        if (!m_result.failure)
            m_result.failure
                = QStringLiteral("адреса для поиска имен не прочитаны: %1").arg(reasonOf(error));
        return;
    }
    const QSet<QString>& known = pass == Pass::Destination ? m_knownTexts : m_knownAddresses;
    const qsizetype lastIndex = candidates.size() - 1;
    for (qsizetype i = 0; i < candidates.size(); ++i)
        if (!known.contains(candidates[i]))
            m_plan.push_back({ pass, candidates[i], i, lastIndex });
}

// Each answer shows in the title at once; the pairs wait a moment, so that the answers
// of that moment are stored in one transaction and cost the window one disk sync.
void NameDiscovery::store(qsizetype first, const QStringList& names)
{
    for (qsizetype k = 0; k < names.size(); ++k) {
        const Lookup& lookup = m_plan[size_t(first + k)];
        const QString& name = names[k];
        Q_EMIT progress(
            QStringLiteral("%1 %2 из %3")
                .arg(name, QString::number(lookup.index), QString::number(lookup.lastIndex)));
        if (name != PingMe::noEntry())
            m_pending.push_back({ &lookup, storedName(name) });
        else if (lookup.pass == Pass::Source)
            m_pending.push_back({ &lookup, storedName(lookup.candidate) });
    }
    if (m_pending.size() >= kPendingLimit)
        appendPending();
    else if (!m_pending.empty() && !m_appendTimer.isActive())
        m_appendTimer.start();
}

void NameDiscovery::appendPending()
{
    m_appendTimer.stop();
    if (m_pending.empty())
        return;
    const std::vector<NewPair> pairs = std::exchange(m_pending, {});
    DiscoveryResult stored;
    qsizetype refused = 0;
    try {
        Transaction transaction(m_database);
        Statement append
            = m_database.prepare("insert into IPandDomain (RealIP, DomainName) values (?, ?)");
        for (const NewPair& pair : pairs) {
            try {
                append.bind(1, pair.lookup->candidate);
                append.bind(2, pair.name);
                append.run();
                ++(pair.lookup->pass == Pass::Destination ? stored.destinationPairs
                                                          : stored.sourcePairs);
            } catch (const std::exception& error) {
                // A pair that cannot be appended is left out; the others are stored.
                noteFailure(1, reasonOf(error));
                ++refused;
                append.reset();
            }
        }
        transaction.commit();
    } catch (const std::exception& error) {
        // None of these pairs is stored; the run goes on with the next answers.
        noteFailure(qsizetype(pairs.size()) - refused, reasonOf(error));
        return;
    }
    m_result.destinationPairs += stored.destinationPairs;
    m_result.sourcePairs += stored.sourcePairs;
}

void NameDiscovery::noteFailure(qsizetype pairs, const QString& reason)
{
    m_pairsLost += pairs;
    if (m_firstReason.isEmpty())
        m_firstReason = reason;
}

void NameDiscovery::finish()
{
    appendPending();
    PingMe::StopSockets();
    m_running = false;
    m_plan.clear();
    if (m_pairsLost > 0 && !m_result.failure)
        m_result.failure = QStringLiteral("не сохранено найденных пар адрес-имя: %1 (%2)")
                               .arg(m_pairsLost)
                               .arg(m_firstReason);
    Q_EMIT finished(m_result);
}

} // namespace virel
