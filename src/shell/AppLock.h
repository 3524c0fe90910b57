#pragma once

#include <QString>

#include <chrono>
#include <functional>

namespace virel {

class AppFolder;

// How long a write job waits for the writer lock before it gives up (a command exits 3):
// long enough for the window's import of a few million lines to end.
inline constexpr std::chrono::milliseconds kWriterLockWait { 60'000 };

// One of the app folder's two locks. The window lock is held by the main window for
// its whole life, so one folder has one main window; the writer lock is held for the
// length of one write job (an import, an archive run, a naming run of the command
// line), so the scheduled commands and the window's own jobs take turns at base.mdb and
// vl.ini instead of excluding each other for the window's whole life.
//
// The lock is the operating system's own on the open lock file, so it goes with the
// process that held it, however that process ended: no lock is ever left behind, and a
// process id the system hands on to another program can never keep the folder locked.
// Two AppLocks on the same file exclude each other also within one process.
class AppLock {
public:
    enum class Outcome {
        Taken,
        // Another window or command holds the lock.
        InUse,
        // The lock file cannot be made at all: no write permission, a full disk.
        CannotCreate,
    };

    explicit AppLock(QString lockFile);
    AppLock(const AppLock&) = delete;
    AppLock& operator=(const AppLock&) = delete;
    ~AppLock();

    static QString windowLockFile(const AppFolder& folder);
    static QString writerLockFile(const AppFolder& folder);

    Outcome tryLock();
    // Tries again every few milliseconds until the lock is taken, `wait` has passed or
    // `keepWaiting` says no more (a job asked to stop).
    Outcome lock(std::chrono::milliseconds wait, const std::function<bool()>& keepWaiting = {});
    void unlock();
    bool isHeld() const;

private:
    QString m_path;
#ifdef _WIN32
    void* m_handle = nullptr;
#else
    int m_fd = -1;
#endif
};

} // namespace virel
