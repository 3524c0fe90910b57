#pragma once

#include "browser/ResultModel.h"

#include <QSignalSpy>

namespace virel::test {

// What the grid shows in a cell once any slow read the asking started has landed, as a
// view sees it after the model's dataChanged.
inline QVariant shownCell(ResultModel& model, int row, int column, int role = Qt::DisplayRole)
{
    const QModelIndex cell = model.index(row, column);
    QVariant value = model.data(cell, role);
    if (!value.isValid() && model.isPreparingRows()) {
        QSignalSpy prepared(&model, &ResultModel::rowsPrepared);
        if (prepared.wait(120'000))
            value = model.data(cell, role);
    }
    return value;
}

} // namespace virel::test
