// How many of the cores this process may run on nobody used, on average,
// over a while, from the system's idle counts: more bands are worth taking
// only where there are cores to run them on, not cores taken from other
// programs.
#ifndef MPEGVIDEO_DECODER_BANDS_IDLE_CORES_H
#define MPEGVIDEO_DECODER_BANDS_IDLE_CORES_H

#include <cstdint>
#include <vector>

class IdleCores {
public:
    // Throws std::bad_alloc.
    IdleCores();
    // The idle cores, summed, since the reading this one is measured from;
    // that reading moves on only once kLeastSeconds have passed (the system
    // counts in ticks of 10 ms or more), and until then the last figure
    // stands. Negative when not known (no counts to read, not yet long
    // enough).
    double Sample();

private:
    // Two ticks of every core: enough to tell cores that run other decoders
    // from idle ones, early in a stream.
    static constexpr double kLeastSeconds = 0.02;
    // Idle and total time of each core counted, in the system's units (on
    // Windows, of all cores together, as the system gives them).
    struct Times {
        uint64_t idle = 0;
        uint64_t total = 0;
    };
    // Within the room of `times`; false when unknown.
    static bool Read(std::vector<Times>* times);

    double unitsPerSecond = 0;  // 0 where there are no counts to read
    double coresPerTimes = 1;   // the cores each Times stands for
    std::vector<Times> last;
    std::vector<Times> now;
    double idle = -1;
};

#endif
