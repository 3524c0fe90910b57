#include "shell/FolderStore.h"

#include "core/AppError.h"
#include "core/AppFolder.h"
#include "store/StoreTexts.h"

namespace virel {
namespace {

bool worksOnServerStore(CommandMode mode)
{
    switch (mode) {
    case CommandMode::Import:
    case CommandMode::Report:
    case CommandMode::Names:
    case CommandMode::Archive:
        return true;
    // The check reads base.mdb's own structures; a server checks its own tables.
    case CommandMode::Check:
        return false;
    // These choose their stores themselves: the window its own way, the copy both
    // base.mdb and the server.
    case CommandMode::Window:
    case CommandMode::CopyToServer:
    case CommandMode::Help:
    case CommandMode::Version:
    case CommandMode::Invalid:
        return true;
    }
    return false;
}

} // namespace

StoreLocation folderStore(const AppFolder& folder)
{
    return storeLocationOf(folder.serverAddressFile(), folder.databaseFile());
}

StoreLocation storeForMode(const AppFolder& folder, CommandMode mode)
{
    StoreLocation store = folderStore(folder);
    if (store.isServer() && !worksOnServerStore(mode))
        throw AppError(notOnServerText());
    return store;
}

} // namespace virel
