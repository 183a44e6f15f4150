// The process's resident size from the kernel, with a peak that can be started
// anew, so that a benchmark reports what one piece of work adds to it rather than
// the largest size of the whole run.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace bench {

// The resident size in bytes: its peak since the last ResetPeak (or the process
// start), or the current size; 0 where the kernel does not tell.
inline int64_t ResidentBytes(bool peak) {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    int64_t kb = 0;
    const char* key = peak ? "VmHWM:" : "VmRSS:";
    const size_t keyLength = std::strlen(key);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, key, keyLength) == 0) kb = std::atoll(line + keyLength);
    std::fclose(f);
    return kb * 1024;
}

// Starts a new peak at the current resident size; false where the kernel lacks it.
inline bool ResetPeak() {
    std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (!f) return false;
    const bool written = std::fputs("5", f) >= 0;
    return std::fclose(f) == 0 && written;
}

} // namespace bench
