#pragma once

#include "core/StoreError.h"

#include <sqlite3.h>

namespace virel {

// The error to throw for an SQLite result code, telling a file held by another
// connection from any other failure.
inline StoreError sqliteError(int code, const QString& message)
{
    const int primary = code & 0xFF;
    const bool busy = primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
    return StoreError(message, busy ? StoreError::Cause::Busy : StoreError::Cause::Other);
}

} // namespace virel
