#pragma once

#include "browser/ResultModel.h"

#include <QString>

namespace virel {

class Database;
class Platform;
struct TrafficFilter;

// What the status box shows after a refresh: the sums of origsent (outgoing) and
// termsent (incoming) in the kilobyte format, and how many records passed.
struct TrafficTotals {
    QString outgoing = QStringLiteral("0");
    QString incoming = QStringLiteral("0");
    qint64 records = 0;
};

// The traffic grid's refresh without its widgets: builds the query from the filter
// panel, puts its text on the clipboard, computes the totals and shows the matching
// records in model(). The main window binds its grid to model() once and calls
// refresh() at start-up, from "Применить" and after every import.
class TrafficBrowser {
public:
    explicit TrafficBrowser(Platform& platform);

    // Throws FilterInputError for a date, time or port the query cannot use, StoreError
    // when the database fails. Either way the grid is left empty and the totals back at
    // "0", as before the first refresh.
    //
    // The grid reads on a connection of its own to the file of `database`, holding one
    // read from the totals until the next refresh or clear(): its rows are those the
    // totals count, fixed at the refresh, while imports and replacements commit beside
    // it (write-ahead logging lets them; a file that cannot log ahead is read lazily
    // instead, as it stands at each page).
    void refresh(Database& database, const TrafficFilter& filter);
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
