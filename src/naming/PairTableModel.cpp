/*
 * Presents a query result as a flat, read-only table; the rows are moved in at construction and no
 * method here changes them.
 */
#include "naming/PairTableModel.h"

namespace virel {

PairTableModel::PairTableModel(ResultSet rows, QObject* parent)
    : QAbstractTableModel(parent)
    , m_rows(std::move(rows))
{
}

int PairTableModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells of a flat table have no children.
    return parent.isValid() ? 0 : int(m_rows.rowCount());
}

int PairTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows.columnCount();
}

QVariant PairTableModel::data(const QModelIndex& index, int role) const
{
    // Turns away indexes that are invalid, out of range or from another model before the result is
    // read.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    return m_rows.value(index.row(), index.column());
}

QVariant PairTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < m_rows.columnCount() ? m_rows.columnNames()[section]
                                                              : QVariant();
    // Row headers count from 1, so section 0 shows 1.
    return section + 1;
}

} // namespace virel
