// Counts the pictures returned twice: the same planes with the same
// contents as the picture before. That is the second output of a picture
// that repeats its first field, and (a host cannot tell the two apart) a
// still coded twice into one frame buffer. The contents are compared by a
// fingerprint of every eighth row, so that counting costs next to nothing
// beside decoding.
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
