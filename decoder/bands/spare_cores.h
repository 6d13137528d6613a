// How many of the cores this process may run on nobody used, on average,
// over a while: more bands are worth trying only when there are cores to
// run them on, rather than cores taken from other programs.
#ifndef MPEGVIDEO_DECODER_BANDS_SPARE_CORES_H
#define MPEGVIDEO_DECODER_BANDS_SPARE_CORES_H

#include <cstdint>
#include <vector>

class SpareCores {
public:
    // Throws std::bad_alloc.
    SpareCores();
    // The idle cores, summed over the process's cores, since the reading
    // this one is measured from; that reading moves on only once at least
    // kLeastSeconds have passed (the system counts in ticks of 10 ms), and
    // until then the last figure stands. Negative when not known (no
    // /proc/stat, not Linux, not yet long enough).
    double Sample();
    // Whether Sample, not known yet, will be once a while has passed.
    bool Soon() const { return spare < 0 && ticks > 0 && !last.empty(); }

private:
    // Two ticks of every core: few, but enough to tell cores that run other
    // decoders from idle ones, and in time for a stream's first try.
    static constexpr double kLeastSeconds = 0.02;
    struct Times {
        uint64_t idle = 0;
        uint64_t total = 0;
    };
    // The times of each core this process may run on, within the room of
    // `times`; false when unknown.
    static bool Read(std::vector<Times>* times);

    double ticks = 0;  // per second; 0 where there are no counts to read
    std::vector<Times> last;
    std::vector<Times> now;
    double spare = -1;
};

#endif
