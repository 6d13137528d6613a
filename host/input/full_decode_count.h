// Where a container's whole decode can be entered, and the count of the
// pictures it returns before each such place: from the packets as the
// whole decode pushes them, counted by the model of libmpeg2
// (host/input/picture_count.h), nothing decoded.
#ifndef MPEGVIDEO_HOST_INPUT_FULL_DECODE_COUNT_H
#define MPEGVIDEO_HOST_INPUT_FULL_DECODE_COUNT_H

#include <cstdint>
#include <vector>

#include "host/input/input_reader.h"
#include "host/input/picture_count.h"
#include "host/input/start_code_feed.h"

// An I picture of the whole decode a decoder can be entered at: its
// packet's time, and the count of the pictures the whole decode returns
// before the first one an entered decoder returns (count; keyCount where
// the B pictures after it that are shown before it are left out) and
// before it (keyCount).
struct KeyCount {
    int64_t time = -1;  // 100 ns units
    int64_t count = 0;
    int64_t keyCount = 0;
};

class FullDecodeCount {
public:
    FullDecodeCount() : feed(count) {}
    FullDecodeCount(const FullDecodeCount&) = delete;
    FullDecodeCount& operator=(const FullDecodeCount&) = delete;

    // The next packet pushed, from the stream's start on; false once no
    // more are needed for the I pictures shown up to time (a later one's
    // count is known), or the count can follow them no further.
    bool Add(const InputPacket& packet, int64_t time);
    // The input ends.
    void End();
    // The I pictures an entered decoder makes the whole decode's pictures
    // at, in their order.
    std::vector<KeyCount> Keys() const;

private:
    // An I picture's packet: its time and its bytes in the stream pushed.
    struct Key {
        int64_t time, begin, end;
    };

    PictureCount count;
    StartCodeFeed feed;
    std::vector<Key> keys;
    bool past = false;        // an I picture shown after the time was read
    int64_t lastAnchor = -1;  // where the last I or P picture read begins
};

#endif
