// What the host reads from the stream itself for its own outputs: the
// first sequence header and its extensions, and the first picture's
// structure.
#ifndef MPEGVIDEO_HOST_INPUT_STREAM_TRAITS_H
#define MPEGVIDEO_HOST_INPUT_STREAM_TRAITS_H

#include <cstddef>
#include <cstdint>

struct Rate {
    int numerator = 0;
    int denominator = 0;
};

// The probe reports MPEG's frame rates as value / 1001: back to a fraction.
Rate RateFromProbe(double framesPerSecond);

// The MPEG frame rate whose frame duration (100 ns units, truncated) is
// duration, else 10^7 / duration.
Rate RateFromDuration(int32_t duration);

struct SequenceTraits {
    bool found = false;     // a sequence header was seen
    bool complete = false;  // and what follows it up to the first picture's data
    bool mpeg2 = false;     // a sequence extension follows it
    int width = 0;
    int height = 0;
    int aspectCode = 0;     // aspect_ratio_information, MPEG-1's pel aspect code
    Rate frameRate;         // by frame_rate_code; 0:0 for a reserved code
    int displayWidth = 0;   // from a sequence display extension, else 0
    int displayHeight = 0;
    // bit/s, from the header and the sequence extension; 0 when the stream
    // marks its rate variable (all ones, MPEG-1's rule for it) or gives 0.
    int64_t bitRate = 0;
    // The bytes from the sequence header up to its first GOP or picture
    // header, which a decoder needs before any picture; 0 when not seen.
    size_t headersSize = 0;
    // Y4M's interlacing: 'p' for a progressive sequence or a first picture
    // that is a progressive frame, else its field order 't' or 'b'; '?' when
    // the bytes do not tell.
    char fieldOrder = '?';
};

// The offset of the first sequence header code in bytes[from, size), else size.
size_t FindSequenceHeader(const uint8_t* bytes, size_t size, size_t from);

// Reads from a sequence header at bytes[0].
SequenceTraits ScanSequence(const uint8_t* bytes, size_t size);

// The sample (pixel) aspect ratio, as players show it; 0:0 when unknown.
Rate SampleAspect(const SequenceTraits& traits);
// The picture's display aspect ratio; 0:0 when unknown.
Rate DisplayAspect(const SequenceTraits& traits);

#endif
