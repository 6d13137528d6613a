// Hands the bytes a decoder is given, in pieces of any size, to a
// PictureCount, each start code with the header bytes after it, across the
// pieces' ends.
#ifndef MPEGVIDEO_HOST_INPUT_START_CODE_FEED_H
#define MPEGVIDEO_HOST_INPUT_START_CODE_FEED_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/input/picture_count.h"

class StartCodeFeed {
public:
    explicit StartCodeFeed(PictureCount& count) : count(count) {}

    // The next bytes, which follow those added before.
    void Add(const uint8_t* bytes, size_t size);
    // The input ends: the sequence end code the host gives the decoder
    // after its last byte, then the count's end.
    void End();
    // The bytes added so far: the offset of the next byte.
    int64_t Offset() const { return heldOffset + int64_t(held.size()); }

private:
    void Scan(bool ended);

    PictureCount& count;
    std::vector<uint8_t> held;  // not yet scanned whole: a start code may begin in them
    int64_t heldOffset = 0;     // of held[0]
};

#endif
