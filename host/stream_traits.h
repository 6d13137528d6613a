// What the host reads from the stream for its own output formats: the
// frame rate as a fraction, MPEG-1 or -2, progressive or not.
#ifndef MPEGVIDEO_HOST_STREAM_TRAITS_H
#define MPEGVIDEO_HOST_STREAM_TRAITS_H

#include <cstdint>
#include <vector>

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
    bool found = false;      // a sequence header was seen
    bool mpeg2 = false;      // a sequence extension follows it
    bool progressive = false;  // progressive_sequence of the extension
    // Y4M's interlacing: 'p', or the first picture's field order 't' or 'b'
    // in an interlaced sequence, '?' when the bytes do not tell.
    char fieldOrder = '?';
};

SequenceTraits ScanSequence(const std::vector<uint8_t>& bytes);

#endif
