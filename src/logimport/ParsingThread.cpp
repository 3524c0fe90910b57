#include "logimport/ParsingThread.h"

#include <stop_token>
#include <utility>

namespace virel {

ParsingThread::ParsingThread(
    QString logPath, std::string resumeLine, std::optional<LogPlace> kept, NameSubstitution names)
    : m_logPath(std::move(logPath))
    , m_resumeLine(std::move(resumeLine))
    , m_kept(std::move(kept))
    , m_names(std::move(names))
{
    // Started only once every member is in place.
    m_thread = std::jthread([this](std::stop_token stop) { run(std::move(stop)); });
}

// Joined here rather than by the member's own destructor, so the thread never outlives
// the queue and the inputs it works on, whatever order the members are declared in.
ParsingThread::~ParsingThread()
{
    if (m_thread.joinable()) {
        m_thread.request_stop();
        m_thread.join();
    }
}

void ParsingThread::run(std::stop_token stop)
{
    // A stop request wakes the thread wherever it waits for an empty batch.
    const std::stop_callback onStop(stop, [this] { m_queue.stop(); });
    try {
        m_summary = scanLog(m_logPath, m_resumeLine, m_kept, m_names, m_queue);
    } catch (...) {
        m_failure = std::current_exception();
    }
    m_queue.finish();
}

LogScanSummary ParsingThread::finish()
{
    m_thread.join();
    if (m_failure)
        std::rethrow_exception(m_failure);
    return m_summary;
}

} // namespace virel
