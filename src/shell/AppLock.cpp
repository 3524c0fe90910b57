#include "shell/AppLock.h"

#include "core/AppFolder.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace virel {

AppLock::AppLock(QString lockFile)
    : m_path(std::move(lockFile))
{
}

QString AppLock::windowLockFile(const AppFolder& folder)
{
    return folder.lockFile();
}

QString AppLock::writerLockFile(const AppFolder& folder)
{
    return folder.path() + QStringLiteral("/virel-traffic.write.lock");
}

AppLock::Outcome AppLock::lock(
    std::chrono::milliseconds wait, const std::function<bool()>& keepWaiting)
{
    const QDeadlineTimer deadline(wait);
    for (;;) {
        const Outcome outcome = tryLock();
        if (outcome != Outcome::InUse || deadline.hasExpired() || (keepWaiting && !keepWaiting()))
            return outcome;
        QThread::msleep(20);
    }
}

#ifdef _WIN32

AppLock::~AppLock()
{
    unlock();
}

void AppLock::unlock()
{
    if (m_handle)
        CloseHandle(m_handle);
    m_handle = nullptr;
}

bool AppLock::isHeld() const
{
    return m_handle != nullptr;
}

// Opened without sharing it for writing: a second opener is refused until this handle
// is closed, which the system does when the process ends.
AppLock::Outcome AppLock::tryLock()
{
    if (m_handle)
        return Outcome::Taken;
    const std::wstring path = QDir::toNativeSeparators(m_path).toStdWString();
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
        nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_SHARING_VIOLATION ? Outcome::InUse : Outcome::CannotCreate;
    const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid()) + "\r\n";
    DWORD written = 0;
    SetEndOfFile(handle);
    if (!WriteFile(handle, pid.constData(), DWORD(pid.size()), &written, nullptr)
        || written != DWORD(pid.size())) {
        CloseHandle(handle);
        return Outcome::CannotCreate;
    }
    m_handle = handle;
    return Outcome::Taken;
}

#else

AppLock::~AppLock()
{
    unlock();
}

void AppLock::unlock()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool AppLock::isHeld() const
{
    return m_fd >= 0;
}

// The file itself stays in the folder: removing it on release would let a process that
// had just opened it lock a file nobody else can see.
AppLock::Outcome AppLock::tryLock()
{
    if (m_fd >= 0)
        return Outcome::Taken;
    const QByteArray path = QFile::encodeName(m_path);
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return Outcome::CannotCreate;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        return error == EWOULDBLOCK ? Outcome::InUse : Outcome::CannotCreate;
    }
    // Who holds it, for a person who looks; a disk too full for these few bytes is too
    // full to work on.
    const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid()) + "\n";
    if (::ftruncate(fd, 0) != 0 || ::write(fd, pid.constData(), size_t(pid.size())) != pid.size()) {
        ::close(fd);
        return Outcome::CannotCreate;
    }
    m_fd = fd;
    return Outcome::Taken;
}

#endif

} // namespace virel
