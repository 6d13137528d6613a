#include "decoder/bands/idle_cores.h"

#include "decoder/bands/machine.h"

#ifdef _WIN32
#include <windows.h>
#elif defined(__linux__)
#include <sched.h>

#include <cstdio>
#include <cstring>
#endif

IdleCores::IdleCores(Machine& machine) : machine(machine) {
    known = machine.ReadCoreTimes(&last);
    lastRead = machine.Now();
}

double IdleCores::Sample() {
    const auto time = machine.Now();
    if (!known || time - lastRead < kLeastWhile) return -1;
    Times now;
    if (!machine.ReadCoreTimes(&now)) return -1;
    const Times before = last;
    last = now;
    const bool fresh = time - lastRead <= kMostWhile;
    lastRead = time;
    // A core taken offline or out of the affinity in between changes what
    // the times are of.
    const uint64_t total = now.total - before.total;
    if (!fresh || now.cores != before.cores || total == 0) return -1;
    return double(now.idle - before.idle) / double(total) * now.cores;
}

bool IdleCores::Read(Times* times) {
#ifdef _WIN32
    FILETIME idle, kernel, user;
    DWORD_PTR process = 0, system = 0;
    if (!GetSystemTimes(&idle, &kernel, &user) || !GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) {
        return false;
    }
    int cores = 0;
    for (; system != 0; system &= system - 1) ++cores;
    const auto units = [](const FILETIME& t) { return uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime; };
    // The kernel time includes the idle time; both are of all the
    // system's cores together.
    *times = Times{units(idle), units(kernel) + units(user), cores};
    return cores > 0;
#elif defined(__linux__)
    cpu_set_t affinity;
    if (sched_getaffinity(0, sizeof affinity, &affinity) != 0) return false;
    FILE* file = std::fopen("/proc/stat", "r");
    if (file == nullptr) return false;
    // "cpuN user nice system idle iowait irq softirq steal ...", in ticks,
    // after the line of all cores together.
    *times = Times{};
    char line[512];
    while (std::fgets(line, sizeof line, file) != nullptr && std::strncmp(line, "cpu", 3) == 0) {
        unsigned core;
        unsigned long long user, nice, system, idle, iowait, irq, softirq, steal;
        if (std::sscanf(line, "cpu%u %llu %llu %llu %llu %llu %llu %llu %llu", &core, &user, &nice, &system, &idle,
                        &iowait, &irq, &softirq, &steal) != 9 ||
            core >= CPU_SETSIZE || !CPU_ISSET(core, &affinity)) {
            continue;
        }
        times->idle += idle + iowait;
        times->total += user + nice + system + idle + iowait + irq + softirq + steal;
        ++times->cores;
    }
    std::fclose(file);
    return times->cores > 0 && times->cores == CPU_COUNT(&affinity);
#else
    return false;
#endif
}
