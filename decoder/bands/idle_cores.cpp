#include "decoder/bands/idle_cores.h"

#include "decoder/bands/worker_pool.h"

#ifdef _WIN32
#include <windows.h>
#elif defined(__linux__)
#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#endif

IdleCores::IdleCores() {
    // Room for every core there is, once: a sample allocates nothing.
#ifdef _WIN32
    const size_t room = 1;
    unitsPerSecond = 1e7;  // FILETIME's 100 ns
    // The system's times are of all its cores together; those of the
    // process's affinity stand for them.
    coresPerTimes = WorkerPool::UsableCores();
#elif defined(__linux__)
    const long cores = sysconf(_SC_NPROCESSORS_CONF);
    const size_t room = cores > 0 && cores < CPU_SETSIZE ? size_t(cores) : size_t(CPU_SETSIZE);
    unitsPerSecond = double(sysconf(_SC_CLK_TCK));
#else
    const size_t room = 0;
#endif
    last.reserve(room);
    now.reserve(room);
    if (!Read(&last)) last.clear();
}

double IdleCores::Sample() {
    if (unitsPerSecond <= 0 || last.empty() || !Read(&now) || now.size() != last.size()) return idle;
    double sum = 0;
    for (size_t core = 0; core < now.size(); ++core) {
        const uint64_t total = now[core].total - last[core].total;
        // A core taken offline or out of the affinity in between reads as
        // less time than the rest: the figure waits for a longer while.
        if (total < kLeastSeconds * unitsPerSecond * coresPerTimes) return idle;
        sum += double(now[core].idle - last[core].idle) / double(total);
    }
    last.swap(now);
    idle = sum * coresPerTimes;
    return idle;
}

bool IdleCores::Read(std::vector<Times>* times) {
    times->clear();
#ifdef _WIN32
    FILETIME idle, kernel, user;
    if (!GetSystemTimes(&idle, &kernel, &user)) return false;
    const auto units = [](const FILETIME& t) { return uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime; };
    // The kernel time includes the idle time.
    times->push_back(Times{units(idle), units(kernel) + units(user)});
    return true;
#elif defined(__linux__)
    cpu_set_t affinity;
    if (sched_getaffinity(0, sizeof affinity, &affinity) != 0) return false;
    FILE* file = std::fopen("/proc/stat", "r");
    if (file == nullptr) return false;
    // "cpuN user nice system idle iowait irq softirq steal ...", in ticks,
    // after the line of all cores together.
    char line[512];
    while (std::fgets(line, sizeof line, file) != nullptr && std::strncmp(line, "cpu", 3) == 0) {
        unsigned core;
        unsigned long long user, nice, system, idle, iowait, irq, softirq, steal;
        if (std::sscanf(line, "cpu%u %llu %llu %llu %llu %llu %llu %llu %llu", &core, &user, &nice, &system, &idle,
                        &iowait, &irq, &softirq, &steal) != 9) {
            continue;
        }
        if (core >= CPU_SETSIZE || !CPU_ISSET(core, &affinity)) continue;
        if (times->size() == times->capacity()) break;
        times->push_back(Times{idle + iowait, user + nice + system + idle + iowait + irq + softirq + steal});
    }
    std::fclose(file);
    return !times->empty() && size_t(CPU_COUNT(&affinity)) == times->size();
#else
    return false;
#endif
}
