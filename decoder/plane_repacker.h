// Turns libmpeg2's frame buffers into planes a host can read by the record's
// widths: width x height luma at pitch width, (width + 1) / 2 square chroma
// at pitch (width + 1) / 2, 4:2:0.
#ifndef MPEGVIDEO_DECODER_PLANE_REPACKER_H
#define MPEGVIDEO_DECODER_PLANE_REPACKER_H

#include <cstdint>
#include <vector>

#include "decoder/libmpeg2.h"

struct Planes {
    const uint8_t* y;
    const uint8_t* u;
    const uint8_t* v;
};

class PlaneRepacker {
public:
    // True when libmpeg2's buffers already have the host's pitches and 4:2:0
    // chroma (widths that are multiples of 16), so they can be handed out
    // without a copy.
    static bool IsHostLayout(const mpeg2_sequence_t& sequence);

    // The planes of one picture in the host's layout: libmpeg2's own buffers
    // when they already are, else copies in buffers owned here, valid until
    // the next call. 4:2:2 and 4:4:4 chroma is averaged down to 4:2:0, field
    // by field when the picture is interlaced.
    Planes Repack(const mpeg2_sequence_t& sequence, const mpeg2_fbuf_t& frame,
                  bool interlaced);

private:
    std::vector<uint8_t> y;
    std::vector<uint8_t> u;
    std::vector<uint8_t> v;
};

#endif
