#pragma once

#include <QString>

namespace virel {

// The last connection to a file in write-ahead logging folds the log back into the
// file and removes the log and its index (-wal, -shm) as it closes, but only when it
// finds no other connection open at that moment, and it does not wait for one. Two
// processes that close together (two reports ending at once) can each still see the
// other and both leave the files behind, so that a copy of the closed base.mdb alone
// would not be the whole database. These functions count this process's connections
// to each file and let the one that closes last here tidy up after such a meeting.

// A connection to the logged file at `path` has opened; returns the key to close it by.
QString noteLoggedConnectionOpened(const QString& path);
// The connection opened as `key` has closed. When it was this process's last one to
// the file and the log is still there, opens and closes the file again a few times,
// after pauses of random length, so that processes that met do not meet again; stops
// as soon as the log is gone. A connection of another process that is still open
// keeps the log, and its own close removes it later.
void noteLoggedConnectionClosed(const QString& key);

} // namespace virel
