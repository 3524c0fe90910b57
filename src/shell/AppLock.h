#pragma once

#include <QLockFile>
#include <QString>

namespace virel {

// Held in the app folder by whoever rewrites vl.ini: the main window for its whole
// life, or a command-line import while it runs. A lock left by a process that died is
// taken over.
class AppLock {
public:
    explicit AppLock(const QString& lockFile)
        : m_lock(lockFile)
    {
        m_lock.setStaleLockTime(0);
    }

    bool tryLock() { return m_lock.tryLock(0); }

private:
    QLockFile m_lock;
};

} // namespace virel
