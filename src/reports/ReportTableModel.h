#pragma once

#include <QAbstractTableModel>

namespace virel {

class ReportTable;

// The report table as the grid DG shows it, read only: the headings as column
// captions, the user's text in column 0 and kilobytes in the display format in the
// others. The raw value (text, number or empty) is under Qt::EditRole.
class ReportTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Shows `table`, which must outlive the binding; nullptr shows nothing.
    void bind(const ReportTable* table);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    const ReportTable* m_table = nullptr;
};

} // namespace virel
