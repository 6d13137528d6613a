/*
 * Counts the cores in the process's affinity mask, falling back to 1 when the query fails.
 */
#include "host/usable_cores.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#endif

int UsableCores() {
#ifdef _WIN32
    DWORD_PTR process = 0, system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return 1;
    int cores = 0;
    // Each round clears the lowest set bit: 1011 takes three.
    for (; process != 0; process &= process - 1) ++cores;
#else
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    const int cores = CPU_COUNT(&set);
#endif
    return cores > 0 ? cores : 1;
}
