#pragma once

#include "store/Database.h"

#include <QString>
#include <QStringList>

namespace virel {

// What the main window keeps for its whole life and lends to its commands. The
// commands' own state lives in their services: the log path and the resume line in
// LogCommands, the column widths in the grid's ColumnWidthList.
struct MainState {
    QStringList tips;
    // The database file the main connection is opened on.
    QString connectionString;
    Database mainConnection;
};

} // namespace virel
