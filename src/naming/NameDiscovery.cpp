#include "naming/NameDiscovery.h"

#include "core/AppError.h"
#include "naming/NamingTexts.h"
#include "naming/PingMe.h"
#include "store/Database.h"
#include "store/JobConnection.h"
#include "store/ResultSet.h"
#include "store/SqlDialect.h"
#include "store/Transaction.h"

#include <QEventLoop>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <utility>
#include <vector>

namespace virel {
namespace {

constexpr qsizetype kNameLimit = 254;
// How long answers wait to be stored together, and how many may wait at most.
constexpr int kAppendDelayMs = 200;
constexpr std::size_t kPendingLimit = 1024;
// How often a run waiting for answers looks whether it is to stop.
constexpr int kStopPollMs = 100;

// Both passes take the distinct values that begin and end with a digit: the addresses
// the import stored, and names that happen to look like them. Distinct as the file's
// column compares them, letter case aside.
std::string candidatesSql(const SqlDialect& sql, const std::string& column)
{
    return "select " + sql.leastSpelling(column) + " from Statistic where "
        + sql.likeConstant(column, "%[0-9]") + " and " + sql.likeConstant(column, "[0-9]%")
        + " group by " + sql.nocase(column) + " order by " + sql.nocase(column);
}

// The socket library for the length of one run, however it ends.
class SocketsInUse {
public:
    SocketsInUse() { PingMe::StartSockets(); }
    ~SocketsInUse() { PingMe::StopSockets(); }
    SocketsInUse(const SocketsInUse&) = delete;
    SocketsInUse& operator=(const SocketsInUse&) = delete;
};

// What one run knows and has found: the snapshot of the known pairs, the candidates
// to look up, and the answers that wait to be stored.
class DiscoveryRun {
public:
    DiscoveryRun(Database& database, JobControl& control)
        : m_database(database)
        , m_control(control)
    {
    }

    void readKnownPairs();
    // Both candidate lists are read before the first lookup, so the lookups of the
    // source pass can run while the pairs of the destination pass are still being
    // stored; the destination pass changes no traffic record that the source pass reads.
    void planPasses();
    QStringList addresses() const;
    // Shows each answer in the title and keeps the pairs it gives; true when enough
    // wait to be stored at once.
    bool take(qsizetype first, const QStringList& names);
    bool hasPending() const { return !m_pending.empty(); }
    void appendPending();
    DiscoveryResult finish();

private:
    enum class Pass { Destination, Source };
    struct Lookup {
        Pass pass;
        QString candidate;
        qsizetype index;
        qsizetype lastIndex;
    };
    struct NewPair {
        const Lookup* lookup;
        QString name;
    };

    void planPass(Pass pass, const std::string& candidatesSql);
    // Counts `pairs` found pairs as lost, keeping the first reason given.
    void noteFailure(qsizetype pairs, const QString& reason);

    Database& m_database;
    JobControl& m_control;
    QSet<QString> m_knownAddresses;
    QSet<QString> m_knownTexts;
    std::vector<Lookup> m_plan;
    std::vector<NewPair> m_pending;
    DiscoveryResult m_result;
    qsizetype m_pairsLost = 0;
    QString m_firstReason;
};

void DiscoveryRun::readKnownPairs()
{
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
        m_result.failure = NamingFailure { NamingFailure::Kind::PairsNotRead, reasonOf(error) };
    }
}

void DiscoveryRun::planPasses()
{
    if (m_result.failure)
        return;
    const SqlDialect sql = SqlDialect::of(m_database);
    planPass(Pass::Destination, candidatesSql(sql, "conndestip"));
    m_control.checkStop();
    planPass(Pass::Source, candidatesSql(sql, "connsrcip"));
}

// Only the candidates without a known pair are looked up; the others change nothing,
// not even the title.
void DiscoveryRun::planPass(Pass pass, const std::string& candidatesSql)
{
    QStringList candidates;
    try {
        const ResultSet found = ResultSet::query(m_database, candidatesSql);
        for (const QVariantList& row : found.rows())
            candidates << row[0].toString();
    } catch (const std::exception& error) {
        if (!m_result.failure)
            m_result.failure
                = NamingFailure { NamingFailure::Kind::AddressesNotRead, reasonOf(error) };
        return;
    }
    const QSet<QString>& known = pass == Pass::Destination ? m_knownTexts : m_knownAddresses;
    const qsizetype lastIndex = candidates.size() - 1;
    for (qsizetype i = 0; i < candidates.size(); ++i)
        if (!known.contains(candidates[i]))
            m_plan.push_back({ pass, candidates[i], i, lastIndex });
}

QStringList DiscoveryRun::addresses() const
{
    QStringList addresses;
    addresses.reserve(qsizetype(m_plan.size()));
    for (const Lookup& lookup : m_plan)
        addresses << lookup.candidate;
    return addresses;
}

bool DiscoveryRun::take(qsizetype first, const QStringList& names)
{
    for (qsizetype k = 0; k < names.size(); ++k) {
        const Lookup& lookup = m_plan[size_t(first + k)];
        const QString& name = names[k];
        m_control.progress(discoveryProgressText(name, lookup.index, lookup.lastIndex));
        if (name != PingMe::noEntry())
            m_pending.push_back({ &lookup, storedName(name) });
        else if (lookup.pass == Pass::Source)
            m_pending.push_back({ &lookup, storedName(lookup.candidate) });
    }
    return m_pending.size() >= kPendingLimit;
}

// One transaction for the answers of a moment: one disk sync for all of them, and a
// run stopped between two of these leaves each group whole.
void DiscoveryRun::appendPending()
{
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

void DiscoveryRun::noteFailure(qsizetype pairs, const QString& reason)
{
    m_pairsLost += pairs;
    if (m_firstReason.isEmpty())
        m_firstReason = reason;
}

DiscoveryResult DiscoveryRun::finish()
{
    if (m_pairsLost > 0 && !m_result.failure)
        m_result.failure
            = NamingFailure { NamingFailure::Kind::PairsNotStored, m_firstReason, m_pairsLost };
    return m_result;
}

} // namespace

QString storedName(const QString& name)
{
    if (name.size() <= kNameLimit)
        return name;
    return QStringLiteral("~") + name.right(kNameLimit - 2);
}

DiscoveryResult discoverNames(
    Database& database, ReverseResolver& resolver, JobControl& control, int maxLookupsInFlight)
{
    const SocketsInUse sockets;
    DiscoveryRun run(database, control);
    run.readKnownPairs();
    control.progress(discoveryStartingText());
    run.planPasses();
    control.checkStop();

    // The answers come back through this thread's event loop; each shows in the title
    // at once, while the pairs wait a moment to be stored together.
    LookupPipeline lookups(resolver);
    lookups.setMaxInFlight(maxLookupsInFlight);
    QEventLoop loop;
    QTimer appendTimer;
    appendTimer.setSingleShot(true);
    appendTimer.setInterval(kAppendDelayMs);
    QObject::connect(&appendTimer, &QTimer::timeout, [&run] { run.appendPending(); });
    QObject::connect(
        &lookups, &LookupPipeline::resolved, [&](qsizetype first, const QStringList& names) {
            if (run.take(first, names)) {
                appendTimer.stop();
                run.appendPending();
            } else if (run.hasPending() && !appendTimer.isActive()) {
                appendTimer.start();
            }
            if (control.stopRequested())
                loop.quit();
        });
    QObject::connect(&lookups, &LookupPipeline::finished, &loop, &QEventLoop::quit);
    QTimer stopPoll;
    QObject::connect(&stopPoll, &QTimer::timeout, [&] {
        if (control.stopRequested())
            loop.quit();
    });
    stopPoll.start(kStopPollMs);
    lookups.start(run.addresses());
    loop.exec();

    // Stopped or not, what was found is stored; lookups still running are dropped.
    run.appendPending();
    control.checkStop();
    return run.finish();
}

NameDiscovery::NameDiscovery(StoreLocation store, ReverseResolver& resolver, QObject* parent)
    : QObject(parent)
    , m_store(std::move(store))
    , m_resolver(resolver)
{
    connect(&m_job, &BackgroundJob::progressed, this, &NameDiscovery::progress);
    connect(&m_job, &BackgroundJob::finished, this, &NameDiscovery::jobEnded);
}

bool NameDiscovery::start()
{
    if (m_job.isRunning())
        return false;
    m_result = {};
    return m_job.start([this, store = m_store, inFlight = m_maxInFlight](JobControl& control) {
        Database database = openJobConnection(store, control);
        m_result = discoverNames(database, m_resolver, control, inFlight);
    });
}

void NameDiscovery::jobEnded()
{
    if (m_job.failure())
        m_result.failure
            = NamingFailure { NamingFailure::Kind::DiscoveryInterrupted, m_job.failureReason() };
    else if (m_job.wasStopped())
        m_result.failure = NamingFailure { NamingFailure::Kind::DiscoveryStopped, {} };
    Q_EMIT finished(m_result);
}

} // namespace virel
