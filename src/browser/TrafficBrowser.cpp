#include "browser/TrafficBrowser.h"

#include "browser/TrafficQuery.h"
#include "browser/TrafficRowSource.h"
#include "core/KilobyteFormat.h"
#include "core/Platform.h"
#include "store/Database.h"
#include "store/DaySummaries.h"

#include <climits>
#include <memory>

namespace virel {
namespace {

// The totals of the day summaries where they answer the filter (whole days, no other
// condition, no irregular record among them), else of the records; the same either way.
Statement totalsStatement(Database& snapshot, const TrafficQuery& query)
{
    if (const auto period = query.periodOnly();
        period && summariesAnswer(snapshot, period->first, period->second)) {
        const std::optional<WholeDays> days = wholeDaysOf(period->first, period->second);
        Statement statement = snapshot.prepare(TrafficQuery::dayTotalsSql());
        statement.bind(1, days->first);
        statement.bind(2, days->last);
        return statement;
    }
    Statement statement = snapshot.prepare(query.totalsSql());
    statement.bindAll(query.values());
    return statement;
}

} // namespace

TrafficBrowser::TrafficBrowser(Platform& platform)
    : m_platform(platform)
{
}

void TrafficBrowser::clear()
{
    m_model.clear();
    m_totals = {};
}

void TrafficBrowser::refresh(Database& database, const TrafficFilter& filter)
{
    clear();
    TrafficQuery query = TrafficQuery::fromFilter(filter);
    m_queryText = query.recordText();
    m_platform.setClipboardText(m_queryText);

    Database snapshot = Database::open(database.path());
    if (snapshot.isWriteAhead())
        snapshot.runScript("BEGIN");
    // One pass gives both sums and the grid's row count, and starts the read the grid
    // goes on with.
    TrafficTotals totals;
    {
        Statement statement = totalsStatement(snapshot, query);
        if (statement.step()) {
            totals.records = statement.int64At(0);
            totals.outgoing = formatBytesAsKilobytes(statement.int64At(1));
            totals.incoming = formatBytesAsKilobytes(statement.int64At(2));
        }
        statement.reset();
    }
    const int rows = int(std::min<qint64>(totals.records, INT_MAX));
    auto source = std::make_unique<TrafficRowSource>(std::move(snapshot), std::move(query), rows);
    m_model.setSource(std::move(source));
    m_totals = totals;
}

} // namespace virel
