#pragma once

#include "archive/ArchiveDay.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace virel {

class Database;

// The proof an archived database gives before it may take the place of base.mdb: read
// back from the new database and compared with the old records, which are read again on
// a connection of their own and summed here by a method of their own (a hash table, not
// SQLite's grouping), so a fault in the grouped query or in the copying cannot prove
// itself right.
class ArchiveCheck {
public:
    ArchiveCheck(Database& oldData, Database& newData, ArchivePeriod period);

    // One day of the period: every group of the old records has one summary record with
    // the same byte sums, marked as a summary and dated at the day's last second, and
    // there is no other summary. Nothing when it holds, else what disagrees.
    std::optional<QString> checkDay(int index);

    // Everything else: the records from the end day on and the address-name pairs in
    // number and byte sums, the import's resume point, and no record in the new
    // database that neither a summary nor a copy explains.
    std::optional<QString> checkRest();

    // What was checked, for the Log list.
    QString figures() const;

private:
    Database& m_old;
    Database& m_new;
    ArchivePeriod m_period;
    std::int64_t m_summaries = 0;
    std::int64_t m_summarisedRecords = 0;
    std::int64_t m_recordsAfter = 0;
    std::int64_t m_pairs = 0;
};

} // namespace virel
