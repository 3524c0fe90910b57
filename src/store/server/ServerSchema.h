#pragma once

#include <QString>

namespace virel {

class PgConnection;

// The traffic store's tables on a PostgreSQL server: the same tables and columns as
// base.mdb (whole-table reads address columns by position), with the records split into
// one partition per month of their date, so a month's report or grid reads one
// partition and the archive of old months detaches whole partitions. Dates stay texts
// "YYYY-MM-DD HH:MM:SS" compared byte by byte, as in base.mdb; a record whose date is
// not such a text (another program's) lands in a partition of its own, never lost.
constexpr int kServerSchemaVersion = 2;

// Makes the tables on an empty database, or checks that the ones there are ours and of
// a version this build reads, bringing those of an older version up to this one, under the writer
// lock (ServerWriterLock.h), in the caller's transaction or one of its own. Throws AppError
// otherwise.
void ensureServerSchema(PgConnection& server);

// The partition that holds the records of `month` ("YYYY-MM"), made if missing, in the
// caller's transaction or in one of its own. Throws AppError for a month that is not
// such a text.
void ensureMonthPartition(PgConnection& server, const QString& month);

// The months that have a partition, oldest first.
QStringList partitionMonths(PgConnection& server);

// Whether `text` is a month ("YYYY-MM") that can have a partition.
bool isMonth(const QString& text);

// The name of the partition of `month` ("statistic_2026_12").
QString monthPartitionName(const QString& month);

} // namespace virel
