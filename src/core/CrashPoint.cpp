/*
 * Compares each point's name with an environment value read once, on the first call; changing the
 * variable later has no effect.
 */
#include "core/CrashPoint.h"

#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#endif

namespace virel {

void crashPoint(const char* name)
{
    static const char* const wanted = std::getenv("VIREL_CRASH_AT");
    if (!wanted || std::strcmp(wanted, name) != 0)
        return;
#ifdef _WIN32
    TerminateProcess(GetCurrentProcess(), 137);
#else
    std::raise(SIGKILL);
#endif
}

} // namespace virel
