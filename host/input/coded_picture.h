// What a container's video packet holds, read from its start codes: the
// picture's coding type, and the GOP header before it, if any, which tells
// whether the B pictures after the GOP's first I picture can be decoded
// without the GOP before.
#ifndef MPEGVIDEO_HOST_INPUT_CODED_PICTURE_H
#define MPEGVIDEO_HOST_INPUT_CODED_PICTURE_H

#include <cstddef>
#include <cstdint>

#include "syntax/headers.h"

struct CodedPicture {
    int type = 0;               // picture_coding_type (kIPicture ...); 0 for no picture
    bool sequenceHeader = false;
    bool gopHeader = false;
    bool closedGop = false;     // the GOP header's flags, when there is one
    bool brokenLink = false;
    bool IsAnchor() const { return type == kIPicture || type == kPPicture; }
};

// From the first picture header of bytes and the headers before it.
CodedPicture ReadCodedPicture(const uint8_t* bytes, size_t size);

#endif
