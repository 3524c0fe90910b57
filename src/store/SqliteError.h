#pragma once

#include "core/AppError.h"
#include "core/WriteFailure.h"

#include <sqlite3.h>

namespace virel {

// The error to throw for an SQLite result code of the connection `db`, telling a file
// held by another connection from any other failure, and naming what filled up where
// writing the file failed.
inline AppError sqliteError(sqlite3* db, int code, const QString& message)
{
    const int primary = code & 0xFF;
    const bool busy = primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
    const bool writeFailed = primary == SQLITE_FULL || code == SQLITE_IOERR_WRITE
        || code == SQLITE_IOERR_FSYNC || code == SQLITE_IOERR_TRUNCATE
        || code == SQLITE_IOERR_DIR_FSYNC;
    const char* file = db ? sqlite3_db_filename(db, "main") : nullptr;
    if (writeFailed && file && *file)
        return AppError(writeFailureReason(QString::fromUtf8(file), message));
    return AppError(message, busy ? AppError::Cause::Busy : AppError::Cause::Other);
}

} // namespace virel
