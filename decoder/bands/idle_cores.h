// How many of the cores this process may run on nobody used, on average,
// over a while, from the system's idle counts: more bands are worth taking
// only where there are cores to run them on, not cores taken from other
// programs.
#ifndef MPEGVIDEO_DECODER_BANDS_IDLE_CORES_H
#define MPEGVIDEO_DECODER_BANDS_IDLE_CORES_H

#include <chrono>
#include <cstdint>

class Machine;

class IdleCores {
public:
    // Idle and total time of the process's cores together, in the system's
    // units, and how many cores they are.
    struct Times {
        uint64_t idle = 0;
        uint64_t total = 0;
        int cores = 0;
    };
    // The system's times now; false where there are none to read.
    static bool Read(Times* times);

    // Reads the times `machine` gives (kept: it must outlive this).
    explicit IdleCores(Machine& machine);
    // The idle cores, summed, over the while since the last reading, when
    // that while is between kLeastWhile (the system counts in ticks of
    // 10 ms or more) and kMostWhile; negative otherwise, and when there
    // are no counts to read. Reads the counts only once kLeastWhile has
    // passed; a while too long starts afresh.
    double Sample();

private:
    // A tick of every core: enough to see which are idle, early in a stream
    // (a figure off by a core costs one try, which the gain after it undoes).
    static constexpr std::chrono::milliseconds kLeastWhile{10};
    // A figure over a longer while tells of cores idle long ago, such as
    // those of decoders started together that were still starting.
    static constexpr std::chrono::milliseconds kMostWhile{100};
    Machine& machine;
    Times last;
    std::chrono::steady_clock::time_point lastRead;
    bool known = false;
};

#endif
