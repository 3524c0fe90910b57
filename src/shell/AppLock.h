#pragma once

#include <QString>

namespace virel {

// Held in the app folder by whoever writes what the window writes: the main window for
// its whole life, or a command-line run while it works. The lock is the operating
// system's own on the open lock file, so it goes with the process that held it, however
// that process ended: no lock is ever left behind, and a process id the system hands on
// to another program can never keep the folder locked.
class AppLock {
public:
    enum class Outcome {
        Taken,
        // Another window or command holds the folder.
        InUse,
        // The lock file cannot be made at all: no write permission, a full disk.
        CannotCreate,
    };

    explicit AppLock(QString lockFile);
    AppLock(const AppLock&) = delete;
    AppLock& operator=(const AppLock&) = delete;
    ~AppLock();

    Outcome tryLock();

private:
    QString m_path;
#ifdef _WIN32
    void* m_handle = nullptr;
#else
    int m_fd = -1;
#endif
};

} // namespace virel
