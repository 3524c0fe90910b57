/*
 * Runs real work on a BackgroundJob and checks what its owner sees of it. The owner calls start,
 * the work reports and looks for a stop request through JobControl, and the finished signal
 * reaches the owner through its event loop; only then is the outcome read. Semaphores, not sleeps,
 * fix the order of events between the two threads. The ends covered are success, a thrown error, a
 * requested stop and the destruction of a job that is still running.
 */
#include "core/AppError.h"
#include "core/BackgroundJob.h"

#include <QElapsedTimer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

using namespace virel;

class TestBackgroundJob : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The owner's thread keeps turning its event loop while the work runs, and the
    // newest progress text arrives before the end.
    void workRunsOffTheOwnersThread()
    {
        BackgroundJob job;
        QSemaphore release;
        Qt::HANDLE workThread = nullptr;
        QStringList shown;
        // With this test object as the context the slot runs on the owner's thread, so the list
        // needs no lock.
        connect(&job, &BackgroundJob::progressed, this, [&](const QString& t) { shown << t; });
        QSignalSpy finished(&job, &BackgroundJob::finished);
        QVERIFY(job.start([&](JobControl& control) {
            workThread = QThread::currentThreadId();
            // The work blocks here until the ticker has fired three times. If start ran the work
            // on the calling thread, or the owner's loop stood still, the release would never
            // come.
            release.acquire();
            for (int i = 1; i <= 1000; ++i)
                control.progress(QString::number(i));
        }));
        QVERIFY(job.isRunning());
        // The work is still held by the semaphore, so the job is certain to be running when the
        // second start is refused.
        QVERIFY2(!job.start([](JobControl&) {}), "a second start while one runs");

        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&] {
            if (++ticks == 3)
                release.release();
        });
        ticker.start(5);
        QVERIFY(finished.wait(5000));
        QCOMPARE(finished.count(), 1);
        QVERIFY(ticks >= 3);
        QVERIFY(workThread != QThread::currentThreadId());
        QVERIFY(!job.isRunning());
        QVERIFY(job.succeeded());
        QVERIFY(!shown.isEmpty());
        // The loop sends 1000 texts without a pause. Some may be dropped, but the last one,
        // "1000", must arrive.
        QVERIFY2(shown.size() < 1000, "progress texts are merged, not queued one by one");
        QCOMPARE(shown.last(), QStringLiteral("1000"));
    }

    void endings_data()
    {
        QTest::addColumn<int>("ending");
        QTest::newRow("failure keeps its cause") << 1;
        QTest::newRow("stop at a safe point") << 2;
    }
    void endings()
    {
        QFETCH(int, ending);
        BackgroundJob job;
        QSignalSpy finished(&job, &BackgroundJob::finished);
        QSemaphore started;
        job.start([&](JobControl& control) {
            if (ending == 1)
                throw AppError(QStringLiteral("database is locked"), AppError::Cause::Busy);
            // Tells the test that the work has begun, so that the stop request below meets running
            // work and not a job yet to start.
            started.release();
            for (;;) {
                // The loop has no exit of its own: checkStop leaves it by throwing JobStopped once
                // a stop is requested.
                control.checkStop();
                QThread::msleep(1);
            }
        });
        if (ending == 2) {
            started.acquire();
            job.requestStop();
        }
        QVERIFY(finished.wait(5000));
        QVERIFY(!job.succeeded());
        if (ending == 1) {
            QCOMPARE(job.failureReason(), QStringLiteral("database is locked"));
            try {
                // The exception is thrown again on this thread to show that its type and its
                // cause, not just its text, came across.
                std::rethrow_exception(job.failure());
            } catch (const AppError& error) {
                QVERIFY(error.isBusy());
            }
        } else {
            QVERIFY(job.wasStopped());
            // A stop is an ending of its own: it does not succeed, yet it leaves no exception
            // behind.
            QVERIFY(!job.failure());
        }
        // The job can run again after its end.
        QVERIFY(job.start([](JobControl&) {}));
        QVERIFY(finished.wait(5000));
        QVERIFY(job.succeeded());
    }

    // An owner that goes away mid-job stops the work at its next safe point and waits.
    void destructionStopsAndWaits()
    {
        std::atomic<bool> returned { false };
        {
            BackgroundJob job;
            QSemaphore started;
            job.start([&](JobControl& control) {
                started.release();
                try {
                    for (;;) {
                        control.checkStop();
                        QThread::msleep(1);
                    }
                } catch (const JobStopped&) {
                    returned = true;
                    // The exception must go on to the job after the flag is set, since that is how
                    // the job learns that the work stopped.
                    throw;
                }
            });
            // Without this wait the job could be destroyed before the work enters its loop, and
            // the flag would then prove nothing.
            started.acquire();
        }
        QVERIFY(returned);
    }
};

QTEST_GUILESS_MAIN(TestBackgroundJob)
#include "tst_backgroundjob.moc"
