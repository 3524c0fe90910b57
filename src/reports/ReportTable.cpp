/*
 * Maps column numbers to headings and cell values. Columns from 2 up are shifted down by two to
 * index the days and the day cells, so heading and value mean the same day.
 */
#include "reports/ReportTable.h"

#include "core/DayText.h"
#include "reports/ReportTexts.h"

#include <QDate>

namespace virel {

ReportTable::ReportTable(QStringList days, QList<Row> rows)
    : m_days(std::move(days))
    , m_rows(std::move(rows))
{
}

QString ReportTable::heading(int column) const
{
    if (column == kUserColumn)
        return userHeading();
    if (column == kTotalColumn)
        return totalHeading();
    return shownStoredDay(m_days[column - kFirstDayColumn]);
}

QStringList ReportTable::headings() const
{
    QStringList texts;
    for (int column = 0; column < columnCount(); ++column)
        texts << heading(column);
    return texts;
}

QVariant ReportTable::value(qsizetype row, int column) const
{
    const Row& r = m_rows[row];
    if (column == kUserColumn)
        return r.user;
    if (column == kTotalColumn)
        return kilobytes(r.totalBytes);
    // No index is checked here: column 2 reads cell 0, so each row needs one cell per day.
    const std::optional<std::int64_t>& bytes = r.dayBytes[size_t(column - kFirstDayColumn)];
    return bytes ? QVariant(kilobytes(*bytes)) : QVariant();
}

} // namespace virel
