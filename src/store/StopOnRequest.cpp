#include "store/StopOnRequest.h"

#include "core/BackgroundJob.h"
#include "store/Database.h"
#include "store/server/PgConnection.h"

#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace virel {
namespace {

// Engine steps between two looks at the stop request: a few tens of microseconds.
constexpr int kStepsBetweenLooks = 4000;

// How often a server statement's watch looks at the stop request.
constexpr std::chrono::milliseconds kServerLookEvery(10);

int stopWhenAsked(void* control)
{
    return static_cast<const JobControl*>(control)->stopRequested() ? 1 : 0;
}

} // namespace

// A thread that sends the server a cancel for the running statement once the job is
// asked to stop: the statement's own thread is blocked in libpq until the server answers.
class StopOnRequest::ServerWatch {
public:
    ServerWatch(PgCanceller canceller, const JobControl& control)
        : m_thread([this, canceller = std::move(canceller), &control] {
            std::unique_lock<std::mutex> locked(m_lock);
            while (!m_ending) {
                m_wake.wait_for(locked, kServerLookEvery);
                if (!m_ending && control.stopRequested())
                    canceller.cancelRunning();
            }
        })
    {
    }

    ~ServerWatch()
    {
        {
            const std::lock_guard<std::mutex> locked(m_lock);
            m_ending = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }

    ServerWatch(const ServerWatch&) = delete;
    ServerWatch& operator=(const ServerWatch&) = delete;

private:
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_ending = false;
    std::thread m_thread; // last: it starts once the rest is made
};

StopOnRequest::StopOnRequest(Database& database, const JobControl& control)
    : m_database(database)
{
    if (m_database.isServer()) {
        m_serverWatch
            = std::make_unique<ServerWatch>(m_database.serverConnection().canceller(), control);
        return;
    }
    sqlite3_progress_handler(
        m_database.handle(), kStepsBetweenLooks, stopWhenAsked, const_cast<JobControl*>(&control));
}

StopOnRequest::~StopOnRequest()
{
    m_serverWatch.reset();
    if (m_database.isOpen() && m_database.handle())
        sqlite3_progress_handler(m_database.handle(), 0, nullptr, nullptr);
}

} // namespace virel
