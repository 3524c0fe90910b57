#pragma once

#include "core/TrafficFields.h"
#include "store/Database.h"
#include "store/ResultSet.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <optional>

namespace virel {

// What the main window keeps for its whole life and lends to its commands.
struct MainState {
    QString logPath;
    QByteArray resumeLine;
    QStringList tips;
    int tipCount = 0;
    // The database file the main connection is opened on.
    QString connectionString;
    Database mainConnection;
    std::optional<ResultSet> workResult;
    std::optional<ResultSet> gridResult;
    std::array<QString, kFieldCount> fieldNames;
    std::array<QVariant, kFieldCount> fieldValues;
    // Slot k holds the width of grid column k + 1; 0 in slot 0 means none are known.
    std::array<double, 12> columnWidths {};
    QString recordQuery;
};

} // namespace virel
