/*
 * Turns frame rates into fractions and scans raw stream bytes for sequence traits. Both rate
 * functions give a zero numerator for input they cannot use. ScanSequence walks the start codes
 * once, moving from sequence header to sequence extension to picture coding extension, and stops
 * as soon as the field order is settled.
 */
#include "host/stream_traits.h"

#include <cmath>
#include <numeric>

namespace {

Rate Reduced(int64_t numerator, int64_t denominator) {
    const int64_t divisor = std::gcd(numerator, denominator);
    // Only 0/0 has a divisor of 0.
    if (divisor == 0) return {};
    return {int(numerator / divisor), int(denominator / divisor)};
}

const Rate kMpegRates[] = {{24000, 1001}, {24, 1}, {25, 1}, {30000, 1001},
                           {30, 1},       {50, 1}, {60000, 1001}, {60, 1}};

}  // namespace

Rate RateFromProbe(double framesPerSecond) {
    if (!(framesPerSecond > 0) || !std::isfinite(framesPerSecond)) return {};
    // 25 fps gives 25025/1001, reduced to 25/1; 29.97003 fps gives 30000/1001.
    return Reduced(std::llround(framesPerSecond * 1001), 1001);
}

Rate RateFromDuration(int32_t duration) {
    if (duration <= 0) return {};
    for (const Rate& rate : kMpegRates) {
        // The division truncates as the decoder's durations do: 30000/1001 gives 333666.
        const int64_t expected = int64_t(10000000) * rate.denominator / rate.numerator;
        if (expected == duration) return rate;
    }
    return Reduced(10000000, duration);
}

SequenceTraits ScanSequence(const std::vector<uint8_t>& bytes) {
    constexpr int kSequenceExtension = 1;
    constexpr int kPictureCodingExtension = 8;
    SequenceTraits traits;
    // The bound keeps bytes[i + 7], the furthest byte read below, inside the vector.
    for (size_t i = 0; i + 7 < bytes.size(); ++i) {
        if (bytes[i] != 0 || bytes[i + 1] != 0 || bytes[i + 2] != 1) continue;
        const uint8_t code = bytes[i + 3];
        const int extension = bytes[i + 4] >> 4;
        if (code == 0xB3) {
            traits.found = true;
        } else if (code == 0xB5 && traits.found && !traits.mpeg2 &&
                   extension == kSequenceExtension) {
            traits.mpeg2 = true;
            traits.progressive = (bytes[i + 5] & 0x08) != 0;
            if (traits.progressive) {
                traits.fieldOrder = 'p';
                break;
            }
        } else if (code == 0xB5 && traits.mpeg2 && extension == kPictureCodingExtension) {
            traits.fieldOrder = (bytes[i + 7] & 0x80) ? 't' : 'b';  // top_field_first
            break;
        } else if (code >= 0x01 && code <= 0xAF && traits.found && !traits.mpeg2) {
            traits.progressive = true;  // no sequence extension: MPEG-1
            traits.fieldOrder = 'p';
            break;
        }
    }
    return traits;
}
