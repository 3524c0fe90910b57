#pragma once

#include <sys/resource.h>

#include <algorithm>
#include <chrono>

// What every benchmark here measures: wall time and this process's processor time,
// the best of several repeats.
namespace virel::bench {

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Processor time of this process, user and system: steadier than wall time on a
// machine that other work shares.
inline double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds
        = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Timing {
    double wall = 1e300;
    double cpu = 1e300;
    // The best of the repeats: the one least disturbed by the rest of the machine.
    void keepBest(double w, double c)
    {
        wall = std::min(wall, w);
        cpu = std::min(cpu, c);
    }
};

} // namespace virel::bench
