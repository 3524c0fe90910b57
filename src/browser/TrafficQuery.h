#pragma once

#include "store/SqlDialect.h"

#include <QString>
#include <QVariantList>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace virel {

struct TrafficFilter;

// The queries of one traffic grid refresh, built from the filter panel's texts: the
// conditions of the period and the boxes, joined by AND in the panel's order, and the
// ordering from the sort list. Every value is a bound parameter; values() holds them
// in the order the '?' marks of every query text appear (all texts share the same
// conditions; the key query adds its row limit after them).
class TrafficQuery {
public:
    // No conditions yet: a query to assign one to.
    TrafficQuery() = default;
    // Throws FilterInputError naming the field when a date, time or port cannot be read.
    // The texts are those of the store's engine (see SqlDialect.h).
    static TrafficQuery fromFilter(const TrafficFilter& filter, const SqlDialect& dialect);

    // All columns of the matching records, in grid order.
    std::string recordSql() const;
    // The keys of the matching records, in grid order.
    std::string keysSql() const;
    // The first "LIMIT ?" of them; `fromEnd` reads the order backwards, so the keys of
    // the last rows are had without walking the whole result. (Not a limit for all
    // keys: SQLite sorts a limited result far more slowly than a whole one.)
    std::string endKeysSql(bool fromEnd) const;
    // One row: the record count, the sum of origsent and the sum of termsent.
    std::string totalsSql() const;

    // The same three totals from the day summaries, over the days ?1 to ?2; they equal
    // totalsSql()'s where wholeDays() holds and no irregular record lies in the
    // period (see DaySummaries.h).
    static std::string dayTotalsSql();
    // The period's two bounds when the filter has no condition but the period, or only
    // conditions every summarised record meets (an address box that takes any
    // address); the summaries answer it where both are whole days.
    std::optional<std::pair<QString, QString>> periodOnly() const;

    const QVariantList& values() const { return m_values; }

    // The record query with the values written in as SQLite literals, for the
    // clipboard: pasted into the sqlite3 tool it selects the same records (the tool's
    // own LIKE and lower() fold only Latin letters, so a filter or an order that relies
    // on folding other letters differs there). On a server store it is the server's
    // text, which psql takes as it is.
    QString recordText() const;

private:
    struct Condition {
        std::string sql; // a '?' for each value, in order
        QVariantList values;
        // Every record the day summaries count meets it (see DaySummaries.h).
        bool heldByRegularRecords = false;
    };

    explicit TrafficQuery(const SqlDialect& dialect)
        : m_dialect(dialect)
    {
    }

    void add(std::string sql, QVariantList values, bool heldByRegularRecords = false);
    void addPrefixMatch(const char* column, const QString& typed);
    void addTextEquality(const char* column, const QString& typed);
    std::string whereSql() const;
    std::string orderSql(bool descending) const;

    SqlDialect m_dialect = SqlDialect::file();
    std::vector<Condition> m_conditions;
    QVariantList m_values;
    std::vector<std::string> m_order; // sort keys of quoted column names, without the tie-break
};

} // namespace virel
