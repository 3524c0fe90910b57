#pragma once

#include "browser/ResultModel.h"
#include "browser/TrafficQuery.h"
#include "store/StoreLocation.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace virel {

class Database;
class JobControl;
class Platform;
class TrafficRowSource;
struct TrafficFilter;

// What the status box shows after a refresh: the sums of origsent (outgoing) and
// termsent (incoming) in the kilobyte format, and how many records passed.
struct TrafficTotals {
    QString outgoing = QStringLiteral("0");
    QString incoming = QStringLiteral("0");
    qint64 records = 0;
};

// What a refresh read, ready to be shown: the totals and the grid's rows, on a
// connection of their own.
struct TrafficSnapshot {
    TrafficTotals totals;
    std::unique_ptr<TrafficRowSource> rows;
    // The row of the record asked to stay current, or -1 where it is not among them.
    int keptRow = -1;

    TrafficSnapshot();
    TrafficSnapshot(TrafficSnapshot&&) noexcept;
    TrafficSnapshot& operator=(TrafficSnapshot&&) noexcept;
    ~TrafficSnapshot();
};

// The traffic grid's refresh without its widgets: builds the query from the filter
// panel, puts its text on the clipboard, computes the totals and shows the matching
// records in model(). The main window binds its grid to model() once and refreshes it
// at start-up, from "Применить" and after every import.
//
// A refresh comes in three pieces, so that its heavy reads (the totals over the whole
// period, the first screen's keys in grid order) can run off the window's thread:
// prepare() and show() on the thread the model lives on, read() on any thread.
class TrafficBrowser {
public:
    explicit TrafficBrowser(Platform& platform);

    // The three pieces in a row. Throws FilterInputError for a date, time or port the
    // query cannot use, AppError when the database fails. Either way the grid is left
    // empty and the totals back at "0", as before the first refresh.
    void refresh(Database& database, const TrafficFilter& filter);

    // The query of the filter, its text put on the clipboard unless `toClipboard` says
    // no (a refresh the user did not ask for leaves the clipboard alone). Throws
    // FilterInputError.
    TrafficQuery prepare(
        const TrafficFilter& filter, const SqlDialect& dialect, bool toClipboard = true);
    // The totals and the first screen of rows, read on a connection of its own to
    // `databaseFile` that the grid goes on reading on, holding one read from the totals
    // until the next refresh or clear(): its rows are those the totals count, fixed at
    // the refresh, while imports and replacements commit beside it (write-ahead logging
    // lets them; a file that cannot log ahead is read lazily instead, as it stands at
    // each page). Throws AppError; with a `control` asked to stop, JobStopped soon after
    // (StopOnRequest.h).
    static TrafficSnapshot read(const StoreLocation& store, TrafficQuery query,
        std::optional<std::int64_t> keepKey = std::nullopt, const JobControl* control = nullptr);
    void show(TrafficSnapshot snapshot);

    // Empties the grid and closes its connection, before base.mdb is replaced, say.
    void clear();

    ResultModel& model() { return m_model; }
    const TrafficTotals& totals() const { return m_totals; }
    // The record query as placed on the clipboard by the last refresh.
    const QString& queryText() const { return m_queryText; }

private:
    Platform& m_platform;
    ResultModel m_model;
    TrafficTotals m_totals;
    QString m_queryText;
};

} // namespace virel
