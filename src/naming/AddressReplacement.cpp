#include "naming/AddressReplacement.h"

#include "core/AppError.h"
#include "core/CrashPoint.h"
#include "naming/NamingTexts.h"
#include "store/Database.h"
#include "store/DaySummaries.h"
#include "store/JobConnection.h"
#include "store/ResultSet.h"
#include "store/SqlDialect.h"
#include "store/StopOnRequest.h"
#include "store/SummaryBatch.h"
#include "store/Transaction.h"
#include "store/server/TrafficChange.h"

#include <QList>

#include <optional>

namespace virel {
namespace {

// The records holding exactly the address, not a spelling of it in another letter case.
std::string replaceSql(const SqlDialect& sql, const std::string& column)
{
    return "update Statistic set " + column + " = ?1 where " + sql.exactly(column, "?2");
}

// A database file keeps its day summaries in step with each update, row by row of
// theirs, rather than record by record through the triggers; a server store keeps none.
class SummariesInStep {
public:
    explicit SummariesInStep(Database& database)
    {
        if (database.isServer())
            return;
        ensureDaySummaries(database);
        m_triggersAside.emplace(database);
        m_move.emplace(database);
    }

    void moveDestination(const QString& address, const QString& name)
    {
        if (m_move)
            m_move->moveDestination(address, name);
    }
    void moveSource(const QString& address, const QString& name)
    {
        if (m_move)
            m_move->moveSource(address, name);
    }
    void restore()
    {
        if (m_triggersAside)
            m_triggersAside->restore();
    }

private:
    std::optional<SummaryTriggersAside> m_triggersAside;
    std::optional<SummaryAddressMove> m_move;
};

struct Pair {
    QString address;
    QString name;
};

QList<Pair> pairsByName(Database& database)
{
    // Where two pairs carry one address, the name that sorts first wins; the key
    // column settles equal names, as it does for the import. A pair without an address
    // (NULL) names nothing: read as text it would be the empty text and take the
    // records whose field is empty.
    const ResultSet rows = ResultSet::query(database,
        "select RealIP, DomainName from IPandDomain where RealIP is not null order by "
            + SqlDialect::of(database).nocase("DomainName") + ", id");
    QList<Pair> pairs;
    pairs.reserve(rows.rowCount());
    for (const QVariantList& row : rows.rows())
        pairs.append({ row[0].toString(), row[1].toString() });
    return pairs;
}

} // namespace

GroupBound GroupBound::ofTime(std::chrono::milliseconds duration, Clock clock)
{
    GroupBound bound;
    bound.m_duration = duration;
    bound.m_clock = std::move(clock);
    return bound;
}

GroupBound GroupBound::ofPairs(int count)
{
    GroupBound bound;
    bound.m_pairs = qMax(1, count);
    return bound;
}

bool GroupBound::groupIsFull(int pairs, TimePoint began) const
{
    return pairs >= m_pairs || (m_clock && m_clock() - began >= m_duration);
}

ReplacementResult replaceAddresses(Database& database, JobControl& control, const GroupBound& bound)
{
    ReplacementResult result;
    try {
        const QList<Pair> pairs = pairsByName(database);
        const SqlDialect sql = SqlDialect::of(database);
        const qsizetype lastIndex = pairs.size() - 1;
        int sinceTitle = 0;
        for (qsizetype next = 0; next < pairs.size();) {
            control.checkStop();
            int replaced = 0;
            // On a server store Immediate also waits for another desktop's writer.
            Transaction transaction(database);
            SummariesInStep summaries(database);
            Statement destination = database.prepare(replaceSql(sql, "conndestip"));
            Statement source = database.prepare(replaceSql(sql, "connsrcip"));
            const GroupBound::TimePoint began = bound.now();
            // An update of an address with millions of records is cut short by a stop
            // too; gone before the transaction's end, which it must not cut short.
            std::optional<StopOnRequest> stopping(std::in_place, database, control);
            qsizetype i = next;
            do {
                // A stop here leaves the group's transaction, and with it the group.
                if (i > next)
                    control.checkStop();
                const Pair& pair = pairs[i];
                if (!pair.name.isEmpty() && pair.name != pair.address) {
                    bool rewroteAny = false;
                    for (Statement* update : { &destination, &source }) {
                        update->bind(1, pair.name);
                        update->bind(2, pair.address);
                        update->run();
                        if (database.changes() == 0)
                            continue;
                        rewroteAny = true;
                        if (update == &destination)
                            summaries.moveDestination(pair.address, pair.name);
                        else
                            summaries.moveSource(pair.address, pair.name);
                    }
                    replaced += rewroteAny ? 1 : 0;
                }
                if (++sinceTitle > 10) {
                    control.progress(replacementProgressText(i, lastIndex));
                    sinceTitle = 0;
                }
                ++i;
            } while (i < pairs.size() && !bound.groupIsFull(int(i - next), began));
            stopping.reset();
            summaries.restore();
            // The windows on the server store refresh once the group is committed.
            if (database.isServer() && replaced > 0)
                announceTrafficChange(database.serverConnection());
            crashPoint("replacement.before-commit");
            transaction.commit();
            crashPoint("replacement.after-commit");
            result.pairsReplaced += replaced;
            next = i;
        }
    } catch (const JobStopped&) {
        throw;
    } catch (const std::exception& error) {
        // A job connection gives up waiting for a lock only when asked to stop.
        control.checkStop();
        result.failure = NamingFailure { NamingFailure::Kind::ReplacementFailed, reasonOf(error) };
    }
    return result;
}

AddressReplacement::AddressReplacement(StoreLocation store, QObject* parent)
    : QObject(parent)
    , m_store(std::move(store))
{
    connect(&m_job, &BackgroundJob::progressed, this, &AddressReplacement::progress);
    connect(&m_job, &BackgroundJob::finished, this, &AddressReplacement::jobEnded);
}

bool AddressReplacement::start()
{
    if (m_job.isRunning())
        return false;
    m_result = {};
    return m_job.start([this, store = m_store, bound = m_bound](JobControl& control) {
        Database database = openJobConnection(store, control);
        m_result = replaceAddresses(database, control, bound);
    });
}

void AddressReplacement::jobEnded()
{
    if (m_job.failure())
        m_result.failure
            = NamingFailure { NamingFailure::Kind::ReplacementFailed, m_job.failureReason() };
    else if (m_job.wasStopped())
        m_result.failure = NamingFailure { NamingFailure::Kind::ReplacementStopped, {} };
    if (m_result.failure)
        Q_EMIT failed(*m_result.failure, m_result.pairsReplaced);
    else
        Q_EMIT finished(m_result.pairsReplaced);
}

} // namespace virel
