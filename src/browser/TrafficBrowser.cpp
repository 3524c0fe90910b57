#include "browser/TrafficBrowser.h"

#include "browser/TrafficRowSource.h"
#include "core/AppError.h"
#include "core/BackgroundJob.h"
#include "core/KilobyteFormat.h"
#include "core/Platform.h"
#include "store/ByteSum.h"
#include "store/Database.h"
#include "store/DaySummaries.h"
#include "store/ReadTogether.h"
#include "store/StopOnRequest.h"

#include <climits>
#include <optional>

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
    statement.expectFewRows();
    return statement;
}

} // namespace

TrafficSnapshot::TrafficSnapshot() = default;
TrafficSnapshot::TrafficSnapshot(TrafficSnapshot&&) noexcept = default;
TrafficSnapshot& TrafficSnapshot::operator=(TrafficSnapshot&&) noexcept = default;
TrafficSnapshot::~TrafficSnapshot() = default;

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
    TrafficQuery query = prepare(filter, SqlDialect::of(database));
    show(read(database.location(), std::move(query)));
}

TrafficQuery TrafficBrowser::prepare(
    const TrafficFilter& filter, const SqlDialect& dialect, bool toClipboard)
{
    TrafficQuery query = TrafficQuery::fromFilter(filter, dialect);
    m_queryText = query.recordText();
    if (toClipboard)
        m_platform.setClipboardText(m_queryText);
    return query;
}

TrafficSnapshot TrafficBrowser::read(const StoreLocation& store, TrafficQuery query,
    std::optional<std::int64_t> keepKey, const JobControl* control)
{
    Database database = Database::connect(store);
    const ReadTogether::Span span = ReadTogether::spanFor(database);
    const bool nested = span != ReadTogether::Span::None && ReadTogether::begin(database);
    // One pass gives both sums and the grid's row count, and starts the read the grid
    // goes on with.
    TrafficSnapshot snapshot;
    try {
        // The totals pass reads every record of the period: the long part, which a
        // refresh no longer wanted (the window closing) cuts short.
        std::optional<StopOnRequest> stopping;
        if (control)
            stopping.emplace(database, *control);
        Statement statement = totalsStatement(database, query);
        if (statement.step()) {
            snapshot.totals.records = statement.int64At(0);
            snapshot.totals.outgoing = formatBytesAsKilobytes(byteSumAt(statement, 1));
            snapshot.totals.incoming = formatBytesAsKilobytes(byteSumAt(statement, 2));
        }
        statement.reset();
    } catch (const AppError&) {
        // A statement the stop ended fails like any other; only the request tells.
        if (control)
            control->checkStop();
        throw;
    }
    const int rows = int(std::min<qint64>(snapshot.totals.records, INT_MAX));
    snapshot.rows = std::make_unique<TrafficRowSource>(std::move(database), std::move(query), rows);
    // The first screen's keys come from a sort over the whole period: read here too, so
    // the grid only looks its rows up by key.
    snapshot.rows->readRows(0, std::min(rows, ResultModel::kPageRows));
    // Where the read cannot last, the keys of every row are had now, in it; the rows
    // are then looked up by key as they stand when shown.
    if (span == ReadTogether::Span::Brief)
        snapshot.rows->readAllKeysAndEndRead(nested);
    if (keepKey)
        snapshot.keptRow = snapshot.rows->rowOfKey(*keepKey);
    return snapshot;
}

void TrafficBrowser::show(TrafficSnapshot snapshot)
{
    m_totals = snapshot.totals;
    m_model.setSource(std::move(snapshot.rows));
}

} // namespace virel
