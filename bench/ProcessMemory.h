#pragma once

// The process's memory as Linux reports it in /proc/self: the benchmarks' peak
// figures. Elsewhere the figures read -1.

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace bench {

// A line of /proc/self/status such as "VmHWM:" or "VmRSS:", in MiB.
inline double statusMiB(const char* key)
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    char line[256];
    double kib = -1;
    const std::size_t length = std::strlen(key);
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, key, length) == 0)
            kib = std::atof(line + length);
    std::fclose(status);
    return kib / 1024;
}

// Peak resident memory since the last reset.
inline double peakMemoryMiB()
{
    return statusMiB("VmHWM:");
}

inline void resetPeakMemory()
{
    if (std::FILE* clear = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", clear);
        std::fclose(clear);
    }
}

} // namespace bench
