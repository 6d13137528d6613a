// How many of the cores this process may run on nobody used, on average,
// over a while, from the system's idle counts: more bands are worth taking
// only where there are cores to run them on, not cores taken from other
// programs.
#ifndef MPEGVIDEO_DECODER_BANDS_IDLE_CORES_H
#define MPEGVIDEO_DECODER_BANDS_IDLE_CORES_H

#include <cstdint>

class IdleCores {
public:
    IdleCores();
    // The idle cores, summed, since the reading this one is measured from;
    // that reading moves on only once kLeastSeconds have passed (the system
    // counts in ticks of 10 ms or more), and until then the last figure
    // stands. Negative when not known (no counts to read, not yet long
    // enough).
    double Sample();

private:
    // A tick of every core: enough to see which are idle, early in a stream
    // (a figure off by a core costs one try, which the gain after it undoes).
    static constexpr double kLeastSeconds = 0.01;
    // Idle and total time of the process's cores together, in the system's
    // units, and how many cores they are (on Windows, the system's times of
    // all its cores stand for those of the process).
    struct Times {
        uint64_t idle = 0;
        uint64_t total = 0;
        int cores = 0;
    };
    static bool Read(Times* times);

    double unitsPerSecond = 0;  // 0 where there are no counts to read
    Times last;
    bool known = false;
    double idle = -1;
};

#endif
