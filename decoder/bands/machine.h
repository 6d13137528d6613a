// What band decoding sees of the machine it runs on: the cores the process
// may run on, the system's idle counts, the clocks the bands are timed by,
// and what waking a worker takes. The plug-in sees the real one; tests and fuzz targets give a
// decoder their own (BandSetting::machine) to reach every choice the band
// count and the decoders' sizing make, whatever machine they run on.
#ifndef MPEGVIDEO_DECODER_BANDS_MACHINE_H
#define MPEGVIDEO_DECODER_BANDS_MACHINE_H

#include <chrono>

#include "decoder/bands/idle_cores.h"

class Machine {
public:
    virtual ~Machine() = default;

    // The cores this process may run on, at least 1.
    virtual int UsableCores() = 0;
    // The idle and total times of those cores now; false where there are
    // none to read.
    virtual bool ReadCoreTimes(IdleCores::Times* times) = 0;
    // The clock, and the calling thread's CPU time in seconds (negative
    // where not known). Both are called from the bands' threads at once.
    virtual std::chrono::steady_clock::time_point Now() = 0;
    virtual double ThreadCpuSeconds() = 0;
    // What waking a sleeping worker for a task takes, in seconds.
    virtual double HandoverSeconds() = 0;

    // The machine this runs on.
    static Machine& Real();
};

#endif
