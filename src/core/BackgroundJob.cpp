/*
 * Runs one work function on a fresh QThread and hands its outcome to the thread this object lives
 * on. The work's thread fills in the outcome, and threadEnded() joins that thread before
 * announcing the end. Progress texts cross over through one slot guarded by a mutex.
 */
#include "core/BackgroundJob.h"

#include "core/AppError.h"

#include <QMetaObject>
#include <QMutexLocker>
#include <QThread>

namespace virel {

BackgroundJob::BackgroundJob(QObject* parent)
    : QObject(parent)
{
}

BackgroundJob::~BackgroundJob()
{
    // The thread's function uses this object, so it must have returned before any member goes.
    requestStop();
    wait();
    delete m_thread;
}

bool BackgroundJob::start(Work work)
{
    if (m_running)
        return false;
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
    m_running = true;
    m_stop = false;
    m_failure = nullptr;
    m_wasStopped = false;
    m_thread = QThread::create([this, work = std::move(work)] {
        try {
            work(*this);
        } catch (const JobStopped&) {
            m_wasStopped = true;
        } catch (...) {
            m_failure = std::current_exception();
        }
    });
    // Queued: finished() must come from the owner's event loop, after every progress
    // text the work posted before it returned.
    connect(m_thread, &QThread::finished, this, &BackgroundJob::threadEnded, Qt::QueuedConnection);
    m_thread->start();
    return true;
}

void BackgroundJob::wait()
{
    if (m_thread)
        m_thread->wait();
}

QString BackgroundJob::failureReason() const
{
    return m_failure ? reasonOf(m_failure) : QString();
}

void BackgroundJob::progress(const QString& text)
{
    QMutexLocker lock(&m_progressLock);
    m_pendingProgress = text;
    // A delivery already queued takes the newer text: three calls before the event loop runs give
    // one progressed() with the third.
    if (m_progressPosted)
        return;
    m_progressPosted = true;
    QMetaObject::invokeMethod(this, &BackgroundJob::deliverProgress, Qt::QueuedConnection);
}

void BackgroundJob::deliverProgress()
{
    QString text;
    {
        QMutexLocker lock(&m_progressLock);
        text = m_pendingProgress;
        m_progressPosted = false;
    }
    Q_EMIT progressed(text);
}

void BackgroundJob::threadEnded()
{
    m_thread->wait();
    // Cleared before the signal, so a slot on finished() can start the next job.
    m_running = false;
    Q_EMIT finished();
}

} // namespace virel
