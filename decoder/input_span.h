// Bytes handed over to libmpeg2, with where their start codes are. libmpeg2
// reads bytes in place (mpeg2_buffer), so a span stays valid while the
// decoders parse it: until its owner hands over the next one or drops what
// it holds. Start codes are positions in the stream, counted from the first
// byte pushed since the input was last dropped, like `position` itself; a
// span holds those wholly within it.
#ifndef MPEGVIDEO_DECODER_INPUT_SPAN_H
#define MPEGVIDEO_DECODER_INPUT_SPAN_H

#include <cstddef>
#include <cstdint>

// What the decoders are handed at a time: any bytes held, or bytes that end
// at the end of the start code after a run of slices (a picture, GOP,
// sequence, end, extension or user data code), so that the slices of a
// picture, or of one field of it, come at once and can be shared out.
enum class Handover { kAnyBytes, kWholeSliceRuns };

struct InputSpan {
    const uint8_t* bytes = nullptr;
    int32_t size = 0;
    int64_t position = 0;  // of bytes[0]
    const int64_t* codes = nullptr;
    size_t codeCount = 0;

    const uint8_t* End() const { return bytes + size; }
    // Start code i: where it begins in bytes, and its code byte.
    const uint8_t* CodeAt(size_t i) const { return bytes + (codes[i] - position); }
    uint8_t Code(size_t i) const { return CodeAt(i)[3]; }
};

#endif
