// The three frame buffers of a sequence, owned by the decoder and lent to
// libmpeg2 (mpeg2_set_buf), which rotates them exactly as buffers of its own.
// Allocated by the plug-in's code, where running out ends in std::bad_alloc
// (libmpeg2 cannot survive a failed allocation: it decodes into the missing
// buffer), and shared by every band decoder of one stream.
#ifndef MPEGVIDEO_DECODER_FRAME_BUFFERS_H
#define MPEGVIDEO_DECODER_FRAME_BUFFERS_H

#include <cstddef>
#include <cstdint>
#include <memory>

#include "decoder/libmpeg2.h"

class FrameBuffers {
public:
    static constexpr int kFrames = 3;

    // Makes ready three zero-filled frames for `sequence`: pictures that refer
    // to frames the stream never had are predicted from black, not from old
    // heap contents. Throws std::bad_alloc, holding nothing, when they cannot
    // all be had.
    void Allocate(const mpeg2_sequence_t& sequence);
    // The bytes of the three frames' pictures, margins aside.
    static uint64_t BytesFor(const mpeg2_sequence_t& sequence);
    void Release();

    // The Y, U and V planes of frame i, as mpeg2_set_buf takes them.
    uint8_t** Planes(int frame) { return planes[frame]; }

private:
    struct Free {
        void operator()(void* block) const;
    };

    // A plane with a margin before and after it.
    struct Block {
        std::unique_ptr<uint8_t, Free> memory;
        size_t bytes = 0;  // margins included
    };

    Block blocks[kFrames][3];
    uint8_t* planes[kFrames][3] = {};
};

#endif
