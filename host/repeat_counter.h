// Counts the pictures returned twice: the same planes with the same
// contents as the picture before. That is the second output of a picture
// that repeats its first field, and (a host cannot tell the two apart) a
// still coded twice into one frame buffer. The contents are compared by a
// fingerprint of every eighth row, so that counting costs next to nothing
// beside decoding. It is taken on the caller: the planes last only until
// the next GetFrame, so a thread of its own would work on a copy of those
// rows, which costs the caller more than half of the fingerprint, and it
// would take turns on the cores with the decoder's bands (measured: a
// plain HD decode on 4 cores 8% slower).
#ifndef MPEGVIDEO_HOST_REPEAT_COUNTER_H
#define MPEGVIDEO_HOST_REPEAT_COUNTER_H

#include <cstdint>

#include <mpegvideo/records.h>

class RepeatCounter {
public:
    // True when frame repeats the picture before it.
    bool IsRepeat(const DecodedFrame& frame);

private:
    const uint8_t* previousLuma = nullptr;
    uint64_t previousFingerprint = 0;
};

#endif
