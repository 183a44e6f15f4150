// The machine's memory as the system reports it: what it has in all and what it
// could give a process now without swapping.
#pragma once

#include <cstdint>

struct SystemMemory {
    int64_t total = 0;     // physical memory, in bytes; 0 when the system does not say
    int64_t available = 0; // the memory a process could take now, in bytes
};

// The kernel's estimate of available memory (MemAvailable of /proc/meminfo),
// or the free pages where the kernel gives none.
SystemMemory QuerySystemMemory();
