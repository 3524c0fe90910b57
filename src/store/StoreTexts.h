#pragma once

#include <QString>
#include <QStringList>

namespace virel {

struct StoreCheckResult;

// The traffic database at `path` did not open, for `reason`: the message the main
// window and the report window show.
QString databaseNotOpenedText(const QString& path, const QString& reason);

// The traffic database at `path` (a file or a server's connection string) could not be
// read, for `reason`: the message the main window shows.
QString databaseNotReadText(const QString& path, const QString& reason);

// What a check of the database found, a line for each finding, as --check prints it.
QStringList storeCheckLines(const StoreCheckResult& result);

// The app folder's store is a server (database.ini names one) and the work asked for is
// one of a database file (the check of base.mdb): it stops rather than work on base.mdb
// instead.
QString notOnServerText();

// The title while a writer (an import, an archiving run) waits for another: a command of
// this folder (the scheduled import, a replacement) or, on a server store, another
// desktop's.
QString otherWriterWaitText();

// A sum of byte counts that a 64-bit integer cannot hold (records another program wrote).
QString byteSumTooLargeText();

// A whole number the server gave that a 64-bit integer cannot hold, as the server wrote it.
QString numberTooLargeText(const QString& number);

} // namespace virel
