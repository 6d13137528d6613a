// The times the host writes run forward, whatever the input: a picture
// that would be written before the end of the one written last (a damaged
// container's time, or a jump back that the plug-in takes as it is) is
// written at that end instead. Times that run forward pass unchanged.
#ifndef MPEGVIDEO_HOST_WRITTEN_TIMES_H
#define MPEGVIDEO_HOST_WRITTEN_TIMES_H

#include <cstdint>

class WrittenTimes {
public:
    // The time to write a picture of `duration` at, given `time`; all in
    // the plug-in's 100 ns units.
    int64_t Next(int64_t time, int64_t duration);

private:
    bool any = false;
    int64_t end = 0;  // of the picture written last
};

#endif
