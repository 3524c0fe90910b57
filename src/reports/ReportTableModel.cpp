/*
 * Serves a grid from a table it only points to, reading cells and captions from it at each
 * request.
 */
#include "reports/ReportTableModel.h"

#include "reports/ReportCell.h"
#include "reports/ReportTable.h"

namespace virel {

void ReportTableModel::bind(const ReportTable* table)
{
    // The reset encloses the pointer swap, so views drop their old indexes and ask for the new
    // counts.
    beginResetModel();
    m_table = table;
    endResetModel();
}

int ReportTableModel::rowCount(const QModelIndex& parent) const
{
    // Rows have no children, so a valid parent gets 0.
    return parent.isValid() || !m_table ? 0 : int(m_table->rowCount());
}

int ReportTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() || !m_table ? 0 : m_table->columnCount();
}

QVariant ReportTableModel::data(const QModelIndex& index, int role) const
{
    // checkIndex refuses indexes that are invalid, from another model or past the present counts,
    // so value() below gets a row and column in range.
    if (!m_table || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return formatReportCell(m_table->value(index.row(), index.column()));
    case Qt::EditRole:
        return m_table->value(index.row(), index.column());
    case Qt::TextAlignmentRole:
        return index.column() == ReportTable::kUserColumn
            ? QVariant(int(Qt::AlignLeft | Qt::AlignVCenter))
            : QVariant(int(Qt::AlignRight | Qt::AlignVCenter));
    default:
        return {};
    }
}

QVariant ReportTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || !m_table)
        return {};
    if (orientation == Qt::Horizontal)
        return section < m_table->columnCount() ? QVariant(m_table->heading(section)) : QVariant();
    // Sections count from 0; the first row is captioned 1.
    return section + 1;
}

} // namespace virel
