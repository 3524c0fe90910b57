#pragma once

#include <QLockFile>
#include <QString>

namespace virel {

// Held in the app folder by whoever rewrites vl.ini: the main window for its whole
// life, or a command-line run while it works. A lock left by a process that died is
// taken over.
class AppLock {
public:
    enum class Outcome {
        Taken,
        // Another window or command holds the folder.
        InUse,
        // The lock file cannot be made at all: no write permission, a full disk.
        CannotCreate,
    };

    explicit AppLock(const QString& lockFile)
        : m_lock(lockFile)
    {
        m_lock.setStaleLockTime(0);
    }

    Outcome tryLock()
    {
        if (m_lock.tryLock(0))
            return Outcome::Taken;
        return m_lock.error() == QLockFile::LockFailedError ? Outcome::InUse
                                                            : Outcome::CannotCreate;
    }

private:
    QLockFile m_lock;
};

} // namespace virel
