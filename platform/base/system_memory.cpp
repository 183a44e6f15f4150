// The machine's memory from /proc/meminfo and sysconf.
#include "platform/base/system_memory.h"

#include <unistd.h>

#include <cstdio>

namespace {

// Multiplies a sysconf page count by the page size, widened to 64 bits first: 1000 pages of 4096
// bytes give 4096000. A failed query (-1) gives 0.
int64_t Pages(int name) {
    const long pages = ::sysconf(name), size = ::sysconf(_SC_PAGESIZE);
    return pages > 0 && size > 0 ? int64_t(pages) * size : 0;
}

} // namespace

SystemMemory QuerySystemMemory() {
    SystemMemory memory;
    memory.total = Pages(_SC_PHYS_PAGES);
    // Stays -1 until a MemAvailable line is read, so that a reported 0 kB still counts as an
    // answer and does not fall back to the free pages.
    int64_t available = -1;
    if (FILE* info = std::fopen("/proc/meminfo", "r")) {
        char line[256];
        long long kb = 0;
        while (std::fgets(line, sizeof line, info))
            if (std::sscanf(line, "MemAvailable: %lld kB", &kb) == 1) {
                available = int64_t(kb) * 1024;
                break;
            }
        std::fclose(info);
    }
    memory.available = available >= 0 ? available : Pages(_SC_AVPHYS_PAGES);
    return memory;
}
