#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <optional>
#include <vector>

namespace virel {

// A built report: one row per user, a total column and one column per day that had
// traffic, in calendar order. Cells keep whole byte sums, so a row's total is exactly
// the sum of its day cells; they are read as kilobytes.
class ReportTable {
public:
    struct Row {
        QString user;
        std::int64_t totalBytes = 0;
        // One cell per day column; empty where the user had no traffic that day.
        std::vector<std::optional<std::int64_t>> dayBytes;
    };

    // Columns 0 and 1, before the day columns.
    static constexpr int kUserColumn = 0;
    static constexpr int kTotalColumn = 1;
    static constexpr int kFirstDayColumn = 2;

    ReportTable() = default;
    // `days` as the date column holds them ("YYYY-MM-DD"), ascending.
    ReportTable(QStringList days, QList<Row> rows);

    int columnCount() const { return kFirstDayColumn + int(m_days.size()); }
    qsizetype rowCount() const { return m_rows.size(); }
    const QList<Row>& rows() const { return m_rows; }
    const QStringList& days() const { return m_days; }

    // "Пользователь", "Итого", then each day as day.month.year ("26.06.2006").
    QString heading(int column) const;
    QStringList headings() const;
    // The user's text in column 0, a number of kilobytes (not rounded) in the others,
    // and an empty value where the user had no traffic that day.
    QVariant value(qsizetype row, int column) const;

private:
    QStringList m_days;
    QList<Row> m_rows;
};

inline double kilobytes(std::int64_t bytes)
{
    return double(bytes) / 1024.0;
}

} // namespace virel
