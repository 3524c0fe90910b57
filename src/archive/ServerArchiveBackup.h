#pragma once

#include "archive/ArchiveDay.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <string>

namespace virel {

class PgConnection;

// The backup an archive run keeps on a server store: a schema of its own named after
// the live one and the day, as base.mdb's backup is named after the day
// ("public_20261224", then "public_20261224_2"...). It holds the month partitions of
// Statistic the run rewrites, moved there whole (no record is copied or deleted), the
// default partition (records whose date names no month), a view `Statistic` over them
// all, and copies of IPandDomain and ResumePoint, so the old data are whole there. The
// months the run leaves alone stay in the live table and are not in the backup.
//
// Everything happens in the caller's transaction, under the store's writer lock: until
// it commits no other connection sees any of it, and a rollback leaves the live tables
// as they were and no backup schema.
class ServerArchiveBackup {
public:
    // Names the backup: the live schema's name and `today`, with the first free number.
    // Throws AppError when the name would be too long for the server.
    ServerArchiveBackup(PgConnection& server, QDate today);

    // The backup schema's name, as the user reads it.
    const QString& name() const { return m_name; }

    // Makes the schema and moves into it every month partition that holds days before
    // the period's end and the default partition; in their place come empty partitions
    // of the same months, for the months that end after the first day kept or summarised
    // (a month wholly before it stays in the backup alone), and an empty default one.
    void moveRecords(ArchivePeriod period);
    // Copies the address-name pairs and the import's resume point into the backup.
    void copyPairs();
    void copyResumePoint();

    // The old records (the backup's view), pairs and resume point, as SQL names them.
    std::string records() const;
    std::string pairs() const;
    std::string resumePoint() const;
    // The records of the live partitions the run made anew, as a view of this
    // connection's own that ends with it; dropNewRecords() drops it before the commit.
    std::string newRecords() const;
    void dropNewRecords();
    // The live tables the run leaves alone but the check reads.
    std::string livePairs() const;
    std::string liveResumePoint() const;

private:
    std::string backupTable(const char* table) const;
    std::string liveTable(const QString& table) const;

    PgConnection& m_server;
    QString m_live;
    QString m_name;
};

} // namespace virel
