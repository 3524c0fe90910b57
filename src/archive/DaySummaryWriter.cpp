/*
 * Binds one day at a time to a summary statement prepared once, while the row watch feeds records
 * to the check under the current index.
 */
#include "archive/DaySummaryWriter.h"

#include "archive/ArchiveCheck.h"
#include "archive/ArchiveDay.h"
#include "archive/ArchiveQueries.h"
#include "store/Database.h"

#include <QString>

namespace virel {

DaySummaryWriter::DaySummaryWriter(Database& newData, ArchiveCheck& check)
    : m_new(newData)
    , m_check(check)
    , m_watch(newData, archivesql::kDayRecordWatch, archivesql::kDayRecordFields,
          [this](const SqlArguments& record) { m_check.takeDayRecord(m_index, record); })
    , m_summary(newData.prepare(archivesql::daySummary()))
{
}

std::int64_t DaySummaryWriter::write(int index, QDate day)
{
    // Set before the run, since the watch's callback reads it for each record it passes on.
    m_index = index;
    m_summary.bind(1, summaryMark());
    m_summary.bind(2, std::int64_t(0));
    m_summary.bind(3, QString::fromStdString(storedDay(day)));
    m_summary.bind(4, QString::fromStdString(pastStoredDay(day)));
    m_summary.bind(5, QString::fromStdString(summaryDate(day)));
    m_summary.run();
    // Ends the day only after the run.
    m_check.endDay(index);
    return m_new.changes();
}

} // namespace virel
