#pragma once

#include "store/RowWatch.h"
#include "store/Statement.h"

#include <QDate>

#include <cstdint>

namespace virel {

class ArchiveCheck;
class Database;

// The grouped query that writes a day's summary records into the new database (the
// connection's main database, with the old one attached as `old`), handing every record
// it groups to the check in the same pass, so each old record is read once for both.
class DaySummaryWriter {
public:
    DaySummaryWriter(Database& newData, ArchiveCheck& check);

    // Writes the summaries of day `index` of the check's period, `day`; the number
    // written.
    std::int64_t write(int index, QDate day);

private:
    Database& m_new;
    ArchiveCheck& m_check;
    int m_index = 0;
    RowWatch m_watch;
    Statement m_summary;
};

} // namespace virel
