#include "store/StopOnRequest.h"

#include "core/BackgroundJob.h"
#include "store/Database.h"

#include <sqlite3.h>

namespace virel {
namespace {

// Engine steps between two looks at the stop request: a few tens of microseconds.
constexpr int kStepsBetweenLooks = 4000;

int stopWhenAsked(void* control)
{
    return static_cast<const JobControl*>(control)->stopRequested() ? 1 : 0;
}

} // namespace

StopOnRequest::StopOnRequest(Database& database, const JobControl& control)
    : m_database(database)
{
    // A server store's statement is not stopped half way; it stops between statements.
    if (!m_database.handle())
        return;
    sqlite3_progress_handler(
        m_database.handle(), kStepsBetweenLooks, stopWhenAsked, const_cast<JobControl*>(&control));
}

StopOnRequest::~StopOnRequest()
{
    if (m_database.isOpen() && m_database.handle())
        sqlite3_progress_handler(m_database.handle(), 0, nullptr, nullptr);
}

} // namespace virel
