#pragma once

#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>
#include <exception>
#include <functional>

class QThread;

namespace virel {

// Thrown by JobControl::checkStop() at a safe point of a job that was asked to stop, so
// that the work unwinds through its own guards: an open transaction rolls back whole.
class JobStopped : public std::exception {
public:
    const char* what() const noexcept override { return "the job was stopped"; }
};

// What a piece of long work sees of whoever runs it: where its progress goes and
// whether it is to stop. The same work runs on a job's thread under the window and
// on the command line's own thread.
class JobControl {
public:
    virtual ~JobControl() = default;
    virtual void progress(const QString& text) = 0;
    virtual bool stopRequested() const = 0;
    void checkStop() const
    {
        if (stopRequested())
            throw JobStopped();
    }
};

// Runs the work on the caller's own thread, passing progress to a function: for the
// command line, benchmarks and tests that need no event loop.
class InlineJobControl : public JobControl {
public:
    explicit InlineJobControl(std::function<void(const QString&)> onProgress = {})
        : m_onProgress(std::move(onProgress))
    {
    }
    void progress(const QString& text) override
    {
        if (m_onProgress)
            m_onProgress(text);
    }
    bool stopRequested() const override { return false; }

private:
    std::function<void(const QString&)> m_onProgress;
};

// One piece of long work at a time on a thread of its own, so the window that started
// it keeps painting and answering. Progress, and then the end, reach the thread the
// job lives on through its event loop: progressed() any number of times (texts that
// come faster than they are taken are merged, only the newest is shown), then exactly
// one finished() per start. The work opens whatever connection it needs itself: a
// connection serves one thread at a time.
class BackgroundJob : public QObject, private JobControl {
    Q_OBJECT
public:
    using Work = std::function<void(JobControl&)>;

    explicit BackgroundJob(QObject* parent = nullptr);
    // Asks a running job to stop and waits until its work has returned.
    ~BackgroundJob() override;

    // False, changing nothing, while a job is under way (until its finished()).
    bool start(Work work);
    bool isRunning() const { return m_running; }

    // The work sees it at its next checkStop(); nothing is cut off mid-write.
    void requestStop() { m_stop = true; }
    // Blocks until the work has returned; finished() still follows from the event loop.
    void wait();

    // How the last job ended, valid from its finished() on.
    bool succeeded() const { return m_running == false && !m_failure && !m_wasStopped; }
    bool wasStopped() const { return m_wasStopped; }
    // The failure the work threw, to rethrow where the caller's own handlers are.
    std::exception_ptr failure() const { return m_failure; }
    // The failure's reason in the words the user reads; empty when there was none.
    QString failureReason() const;

Q_SIGNALS:
    void progressed(const QString& text);
    void finished();

private:
    void progress(const QString& text) override;
    bool stopRequested() const override { return m_stop; }
    void deliverProgress();
    void threadEnded();

    QThread* m_thread = nullptr;
    bool m_running = false;
    std::atomic<bool> m_stop { false };
    // Written by the work's thread, read by the owner's after the thread has ended.
    std::exception_ptr m_failure;
    bool m_wasStopped = false;

    QMutex m_progressLock;
    QString m_pendingProgress;
    bool m_progressPosted = false;
};

} // namespace virel
