/*
 * Asks the operating system for the size of its memory.
 */
#include "core/PhysicalMemory.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace virel {

std::int64_t physicalMemoryBytes()
{
#ifdef _WIN32
    MEMORYSTATUSEX status {};
    // Windows wants the structure's size filled in before the call.
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status))
        return 0;
    return std::int64_t(status.ullTotalPhys);
#else
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    // Widened before multiplying, because the product can exceed a 32-bit long.
    return std::int64_t(pages) * pageSize;
#endif
}

} // namespace virel
