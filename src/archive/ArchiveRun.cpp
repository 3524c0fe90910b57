#include "archive/ArchiveRun.h"

#include "core/Clock.h"

#include <QMetaObject>
#include <QThread>

namespace virel {
namespace {

// What a run does first, on the thread that holds base.mdb open: keeps other writers
// out and lets go of base.mdb. False when the run ends there, its failure logged.
bool beginRun(ArchiveWork& work, const ArchiveRun::Hooks& hooks, bool& holdsWriting)
{
    if (hooks.holdWriting) {
        const QString refusal = hooks.holdWriting();
        if (!refusal.isEmpty()) {
            work.refuse(refusal);
            return false;
        }
        holdsWriting = true;
    }
    return work.releaseDatabase(hooks.releaseDatabase);
}

} // namespace

ArchiveRun::ArchiveRun(
    const AppFolder& folder, const Clock& clock, ArchivePeriod period, Hooks hooks, QObject* parent)
    : QObject(parent)
    , m_folder(folder)
    , m_clock(clock)
    , m_period(period)
    , m_hooks(std::move(hooks))
{
    connect(&m_job, &BackgroundJob::finished, this, &ArchiveRun::finish);
}

ArchiveRun::~ArchiveRun()
{
    stop();
}

void ArchiveRun::start()
{
    if (m_running)
        return;
    m_running = true;
    m_outcome = {};
    m_holdsWriting = false;
    m_work = std::make_unique<ArchiveWork>(m_folder, m_clock.now().date(), m_period,
        [this](const ArchiveEntry& entry) { logFromAnyThread(entry); });
    if (!beginRun(*m_work, m_hooks, m_holdsWriting)) {
        QMetaObject::invokeMethod(this, &ArchiveRun::finish, Qt::QueuedConnection);
        return;
    }
    m_job.start([work = m_work.get()](JobControl& control) { work->run(control); });
}

void ArchiveRun::stop()
{
    m_job.requestStop();
    m_job.wait();
}

// The steps' entries come from the job's thread, each as an event of its own, so none
// is merged away and they arrive in the order they were made, all before finished(),
// which the job posts after them. Those start() makes come before the job's.
void ArchiveRun::logFromAnyThread(const ArchiveEntry& entry)
{
    if (QThread::currentThread() == thread()) {
        if (m_hooks.log)
            m_hooks.log(entry);
        return;
    }
    QMetaObject::invokeMethod(
        this,
        [this, entry] {
            if (m_hooks.log)
                m_hooks.log(entry);
        },
        Qt::QueuedConnection);
}

void ArchiveRun::finish()
{
    m_outcome = m_work->outcome();
    // The steps catch their own failures; what escaped them is reported all the same.
    if (m_job.failure() && !m_outcome.replaced && !m_outcome.failure) {
        m_outcome.failure = ArchiveFailure {};
        m_outcome.failure->reason = m_job.failureReason();
    }
    m_work.reset();
    m_running = false;
    if (m_holdsWriting) {
        m_holdsWriting = false;
        if (m_hooks.releaseWriting)
            m_hooks.releaseWriting();
    }
    Q_EMIT finished();
}

ArchiveOutcome runArchive(
    const AppFolder& folder, const Clock& clock, ArchivePeriod period, ArchiveRun::Hooks hooks)
{
    ArchiveWork work(folder, clock.now().date(), period, hooks.log);
    bool holdsWriting = false;
    if (beginRun(work, hooks, holdsWriting)) {
        InlineJobControl control(hooks.progress);
        work.run(control);
    }
    if (holdsWriting && hooks.releaseWriting)
        hooks.releaseWriting();
    return work.outcome();
}

} // namespace virel
