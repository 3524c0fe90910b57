#pragma once

#include "store/ResultSet.h"

#include <QAbstractTableModel>

namespace virel {

// Rows read at once, shown read-only: one column per query column, captioned with its
// name. The pair lists are small; the traffic grid pages instead.
class PairTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit PairTableModel(ResultSet rows, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    ResultSet m_rows;
};

} // namespace virel
