#include "decoder/bands/idle_cores.h"

#include "decoder/bands/machine.h"

#ifdef _WIN32
#include <windows.h>
#include <winternl.h>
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
    // Each processor's own times, of which those the process may run on
    // count; ntdll's call is looked up, not imported, so that the DLL
    // imports KERNEL32 and msvcrt alone.
    using Query = LONG(WINAPI*)(SYSTEM_INFORMATION_CLASS, PVOID, ULONG, PULONG);
    static const Query query = reinterpret_cast<Query>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    DWORD_PTR process = 0, system = 0;
    if (query == nullptr || !GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return false;
    // One per bit of an affinity mask: all the processors a process sees.
    SYSTEM_PROCESSOR_PERFORMANCE_INFORMATION processors[sizeof(DWORD_PTR) * 8];
    ULONG size = 0;
    if (query(SystemProcessorPerformanceInformation, processors, sizeof processors, &size) < 0) return false;
    const size_t count = size / sizeof processors[0];
    int cores = 0;
    for (DWORD_PTR mask = process; mask != 0; mask &= mask - 1) ++cores;
    *times = Times{};
    for (size_t i = 0; i < count; ++i) {
        if ((process >> i & 1) == 0) continue;
        // The kernel time includes the idle time.
        const SYSTEM_PROCESSOR_PERFORMANCE_INFORMATION& p = processors[i];
        times->idle += uint64_t(p.IdleTime.QuadPart);
        times->total += uint64_t(p.KernelTime.QuadPart) + uint64_t(p.UserTime.QuadPart);
        ++times->cores;
    }
    return times->cores > 0 && times->cores == cores;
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
