#pragma once

#include "store/Database.h"

#include <QString>
#include <QStringList>

#include <array>

namespace virel {

// What the main window keeps for its whole life and lends to its commands. The
// commands' own state lives in their services (the log path and the resume line in
// LogCommands).
struct MainState {
    QStringList tips;
    int tipCount = 0;
    // The database file the main connection is opened on.
    QString connectionString;
    Database mainConnection;
    // Slot k holds the width of grid column k + 1; 0 in slot 0 means none are known.
    std::array<double, 12> columnWidths {};
};

} // namespace virel
