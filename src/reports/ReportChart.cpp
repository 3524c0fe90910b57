#include "reports/ReportChart.h"

#include "core/DayText.h"
#include "reports/ReportTable.h"
#include "reports/ReportTexts.h"
#include "store/ByteSum.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace virel {
namespace {

// The rows that get a band of their own, largest total first; the table's rows come
// ordered by user, which a stable sort keeps among equal totals.
QList<qsizetype> rowsByTotal(const ReportTable& table)
{
    QList<qsizetype> order;
    for (qsizetype row = 0; row < table.rowCount(); ++row)
        if (table.rows()[row].totalBytes > 0)
            order << row;
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        return table.rows()[a].totalBytes > table.rows()[b].totalBytes;
    });
    return order;
}

} // namespace

std::int64_t ReportChart::Day::totalBytes() const
{
    return std::accumulate(bandBytes.begin(), bandBytes.end(), std::int64_t(0), addBytes);
}

qint64 ReportChart::dayCount() const
{
    return std::max<qint64>(0, period.first.daysTo(period.last) + 1);
}

std::int64_t ReportChart::largestDayBytes() const
{
    std::int64_t largest = 0;
    for (const Day& day : days)
        largest = std::max(largest, day.totalBytes());
    return largest;
}

ReportChart reportChart(const ReportTable& table, const ReportPeriod& period, int kind)
{
    ReportChart chart;
    chart.title = reportChartTitle(period, kind);
    chart.period = period;

    const QList<qsizetype> order = rowsByTotal(table);
    // Every row's band; -1 for a row without traffic.
    std::vector<int> bandOfRow(size_t(table.rowCount()), -1);
    for (qsizetype rank = 0; rank < order.size(); ++rank) {
        const bool own = rank < ReportChart::kLargestUsers;
        bandOfRow[size_t(order[rank])] = own ? int(rank) : ReportChart::kLargestUsers;
        if (own)
            chart.bands << table.rows()[order[rank]].user;
    }
    chart.hasOthers = order.size() > ReportChart::kLargestUsers;
    if (chart.hasOthers)
        chart.bands << otherUsersBand();

    // The table's day columns come in calendar order, and so do the chart's days.
    for (qsizetype column = 0; column < table.days().size(); ++column) {
        const std::optional<QDate> date = readStoredDay(table.days()[column]);
        if (!date || *date < period.first || *date > period.last)
            continue;
        ReportChart::Day day { period.first.daysTo(*date),
            std::vector<std::int64_t>(size_t(chart.bands.size()), 0) };
        for (qsizetype row = 0; row < table.rowCount(); ++row) {
            const std::optional<std::int64_t>& bytes = table.rows()[row].dayBytes[size_t(column)];
            if (bytes && bandOfRow[size_t(row)] >= 0) {
                std::int64_t& band = day.bandBytes[size_t(bandOfRow[size_t(row)])];
                band = addBytes(band, *bytes);
            }
        }
        if (day.totalBytes() > 0)
            chart.days << std::move(day);
    }
    return chart;
}

QList<double> kilobyteTicks(double largest)
{
    // Eight steps at the most, four at the least where the largest day needs more than
    // eight kilobytes.
    const double rough = std::max(largest, 0.0) / 8.0;
    double step = 1.0;
    if (rough > 1.0) {
        const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
        const double residual = rough / magnitude;
        const double nice = residual <= 1.0 ? 1.0
            : residual <= 2.0               ? 2.0
            : residual <= 5.0               ? 5.0
                                            : 10.0;
        step = nice * magnitude;
    }
    const double steps = std::max(1.0, std::ceil(largest / step));
    QList<double> ticks;
    for (double i = 0; i <= steps; ++i)
        ticks << i * step;
    return ticks;
}

} // namespace virel
