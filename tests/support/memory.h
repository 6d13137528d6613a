// The process's resident memory, for tests that must keep it flat.
#ifndef MPEGVIDEO_TESTS_SUPPORT_MEMORY_H
#define MPEGVIDEO_TESTS_SUPPORT_MEMORY_H

#include <cstdio>

// AddressSanitizer holds freed memory in quarantine, so resident memory
// grows under it without any leak; its leak checker covers those builds.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kResidentMemoryIsMeaningful = false;
#else
constexpr bool kResidentMemoryIsMeaningful = true;
#endif

// Resident set size in KiB, from /proc/self/statm.
inline long ResidentKiB() {
    long pages = 0, resident = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return 0;
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
    return resident * 4;
}

// Starts a new peak for PeakResidentKiB.
inline void ResetPeakResident() {
    FILE* clear = std::fopen("/proc/self/clear_refs", "w");
    if (clear == nullptr) return;
    std::fputs("5", clear);
    std::fclose(clear);
}

// The highest resident set size since the start or ResetPeakResident, KiB.
inline long PeakResidentKiB() {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return 0;
    char line[256];
    long peak = 0;
    while (std::fgets(line, sizeof line, status)) {
        if (std::sscanf(line, "VmHWM: %ld kB", &peak) == 1) break;
    }
    std::fclose(status);
    return peak;
}

#endif
