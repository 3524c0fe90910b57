#pragma once

// The most disk space a run took at any moment: the files of one folder together with
// the files this process holds open after removing them (SQLite's temporary files for
// sorting, which have no name in any folder), sampled every few milliseconds from a
// thread of its own. Linux only (/proc/self/fd); elsewhere the temporary files are not
// seen.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace bench {

class DiskPeak {
public:
    explicit DiskPeak(std::string folder)
        : m_folder(std::move(folder))
    {
    }
    ~DiskPeak() { stop(); }

    void start()
    {
        stop();
        m_peak = 0;
        m_running = true;
        m_sampler = std::thread([this] {
            while (m_running) {
                const std::int64_t now = inUse();
                if (now > m_peak)
                    m_peak = now;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }

    // The peak in bytes since start().
    std::int64_t stop()
    {
        if (m_sampler.joinable()) {
            m_running = false;
            m_sampler.join();
        }
        return m_peak;
    }

    // Bytes the folder's files and the process's removed files take on the disk now.
    std::int64_t inUse() const
    {
        namespace fs = std::filesystem;
        std::int64_t bytes = 0;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(m_folder, error))
            bytes += allocated(entry.path().string());
        for (const auto& entry : fs::directory_iterator("/proc/self/fd", error)) {
            char target[4096];
            const ssize_t length = readlink(entry.path().c_str(), target, sizeof target - 1);
            if (length <= 0)
                continue;
            const std::string name(target, std::size_t(length));
            const std::string removed = " (deleted)";
            if (name.front() == '/' && name.rfind("/memfd:", 0) != 0 && name.size() > removed.size()
                && name.compare(name.size() - removed.size(), removed.size(), removed) == 0)
                bytes += allocated(entry.path().string());
        }
        return bytes;
    }

private:
    static std::int64_t allocated(const std::string& path)
    {
        struct stat info { };
        return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)
            ? std::int64_t(info.st_blocks) * 512
            : 0;
    }

    std::string m_folder;
    std::atomic<bool> m_running = false;
    std::atomic<std::int64_t> m_peak = 0;
    std::thread m_sampler;
};

} // namespace bench
