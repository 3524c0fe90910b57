#pragma once

#include "shell/CommandLine.h"
#include "store/StoreLocation.h"

namespace virel {

class AppFolder;

// The store of the app folder: the server its database.ini names, or its base.mdb.
// Throws AppError for a database.ini the program refuses (see ServerAddress.h).
StoreLocation folderStore(const AppFolder& folder);

// The store `mode` is to work on, the window's panels of the same work included: the
// folder's store. A mode that works on a database file only stops there with
// notOnServerText(), as an AppError, rather than work on base.mdb behind the back of
// a user whose records are on the server.
StoreLocation storeForMode(const AppFolder& folder, CommandMode mode);

} // namespace virel
