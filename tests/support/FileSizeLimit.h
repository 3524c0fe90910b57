#pragma once

#include "core/AppError.h"

#include <QString>
#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>

namespace virel::test {

// While it lives, writes past `limit` bytes fail in this process, as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit lowered = m_saved;
        lowered.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_saved); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_saved {};
};

// What a write the limit cut short says of its cause; empty when `write` did not fail.
template <typename Write> QString writeFailureOf(Write&& write)
{
    try {
        write();
    } catch (const AppError& error) {
        return error.message();
    }
    return {};
}

// The words that name the limit as the cause of a failed write.
inline QString fileSizeLimitNamed()
{
    return QStringLiteral("предела размера файлов");
}

} // namespace virel::test
#endif
