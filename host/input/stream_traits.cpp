/*
 * Reads sizes, rates, aspect ratios and field order from the headers of an MPEG-1/2 sequence.
 * FindSequenceHeader gives the offset ScanSequence must be started at; ScanSequence walks the
 * start codes from there and fills a SequenceTraits, which SampleAspect and DisplayAspect turn
 * into ratios. RateFromProbe and RateFromDuration get a frame rate from a plain number instead.
 * Computed ratios are reduced, and 0:0 stands for unknown.
 */
#include "host/input/stream_traits.h"

#include <cmath>
#include <numeric>

namespace {

Rate Reduced(int64_t numerator, int64_t denominator) {
    const int64_t divisor = std::gcd(numerator, denominator);
    // The divisor is 0 only when both terms are, and dividing by it would fail.
    if (divisor == 0) return {};
    return {int(numerator / divisor), int(denominator / divisor)};
}

const Rate kMpegRates[] = {{24000, 1001}, {24, 1}, {25, 1}, {30000, 1001},
                           {30, 1},       {50, 1}, {60000, 1001}, {60, 1}};

// MPEG-1's pel aspect ratios (height over width: 0.6735, 0.7031 ... 1.2015)
// as width over height in fractions of terms up to 255, the form players
// show them in.
const Rate kMpeg1SampleAspects[15] = {{0, 0},      {1, 1},     {49, 33},   {64, 45},
                                      {239, 182},  {36, 29},   {32, 27},   {169, 151},
                                      {178, 163},  {54, 53},   {196, 201}, {187, 200},
                                      {200, 219},  {127, 147}, {134, 161}};

// MPEG-2's display aspect ratios, codes 2 to 4 (1 is square samples).
const Rate kMpeg2DisplayAspects[5] = {{0, 0}, {0, 0}, {4, 3}, {16, 9}, {221, 100}};

constexpr int kSequenceExtension = 1;
constexpr int kSequenceDisplayExtension = 2;
constexpr int kPictureCodingExtension = 8;
constexpr uint32_t kVariableBitRate = 0x3FFFF;

bool IsStartCode(const uint8_t* b) { return b[0] == 0 && b[1] == 0 && b[2] == 1; }

}  // namespace

Rate RateFromProbe(double framesPerSecond) {
    // The negated comparison also turns away NaN, which is not greater than 0.
    if (!(framesPerSecond > 0) || !std::isfinite(framesPerSecond)) return {};
    // 25 becomes 25025/1001 and reduces to 25/1; 23.976 rounds to 24000/1001.
    return Reduced(std::llround(framesPerSecond * 1001), 1001);
}

Rate RateFromDuration(int32_t duration) {
    if (duration <= 0) return {};
    for (const Rate& rate : kMpegRates) {
        // Truncates as the duration does: 30000/1001 gives 333666. Without this match that
        // duration would come back as 5000000/166833.
        const int64_t expected = int64_t(10000000) * rate.denominator / rate.numerator;
        if (expected == duration) return rate;
    }
    return Reduced(10000000, duration);
}

size_t FindSequenceHeader(const uint8_t* bytes, size_t size, size_t from) {
    // The code byte must be in the buffer too, so a prefix in the last three bytes is not found; a
    // caller with more bytes to come must look there again.
    for (size_t i = from; i + 3 < size; ++i) {
        if (bytes[i + 2] > 1) {
            i += 2;  // no start code prefix ends before i + 3
            continue;
        }
        if (IsStartCode(bytes + i) && bytes[i + 3] == 0xB3) return i;
    }
    return size;
}

SequenceTraits ScanSequence(const uint8_t* bytes, size_t size) {
    SequenceTraits traits;
    if (size < 8 || !IsStartCode(bytes) || bytes[3] != 0xB3) return traits;
    traits.found = true;
    traits.width = (bytes[4] << 4) | (bytes[5] >> 4);
    traits.height = ((bytes[5] & 0x0F) << 8) | bytes[6];
    traits.aspectCode = bytes[7] >> 4;
    const int rateCode = bytes[7] & 0x0F;
    if (rateCode >= 1 && rateCode <= 8) traits.frameRate = kMpegRates[rateCode - 1];
    const uint32_t bitRateValue =
        size > 10 ? (bytes[8] << 10) | (bytes[9] << 2) | (bytes[10] >> 6) : kVariableBitRate;
    uint32_t bitRateExtension = 0;
    bool progressiveSequence = false;
    // Starts after the sequence header's own code. The bound makes b[0] to b[5] readable, enough
    // for each branch but the display extension.
    for (size_t i = 4; i + 9 < size; ++i) {
        if (!IsStartCode(bytes + i)) continue;
        const uint8_t* b = bytes + i + 4;  // after the start code
        const uint8_t code = bytes[i + 3];
        const int extension = b[0] >> 4;
        if (code == 0xB5 && !traits.mpeg2 && extension == kSequenceExtension) {
            traits.mpeg2 = true;
            progressiveSequence = (b[1] & 0x08) != 0;
            // The extension holds the two bits above the header's twelve, so high bits 01 add
            // 4096.
            traits.width |= (((b[1] & 1) << 1) | (b[2] >> 7)) << 12;
            traits.height |= ((b[2] >> 5) & 3) << 12;
            bitRateExtension = ((b[2] & 0x1F) << 7) | (b[3] >> 1);
        } else if (code == 0xB5 && traits.mpeg2 && extension == kSequenceDisplayExtension) {
            const uint8_t* d = (b[0] & 0x01) ? b + 4 : b + 1;  // after any colour description
            // With a colour description d[3] is b[7], past what the loop bound covers. Stopping
            // here leaves complete false, so a caller can scan again with more bytes.
            if (d + 4 > bytes + size) break;
            // Fourteen bits each, with a bit between them skipped: 0B 42 12 00 gives 720 by 576.
            traits.displayWidth = (d[0] << 6) | (d[1] >> 2);
            traits.displayHeight = ((d[1] & 0x01) << 13) | (d[2] << 5) | (d[3] >> 3);
        } else if (code == 0xB5 && traits.mpeg2 && extension == kPictureCodingExtension) {
            const bool progressiveFrame = (b[4] & 0x80) != 0;
            // A field picture's top_field_first is 0 by rule: the field
            // coded first is the one shown first.
            const int structure = b[2] & 0x03;  // 1 top field, 2 bottom field, 3 frame
            const bool topFieldFirst = structure == 3 ? (b[3] & 0x80) != 0 : structure == 1;
            traits.fieldOrder = progressiveSequence || progressiveFrame ? 'p'
                                : topFieldFirst                         ? 't'
                                                                        : 'b';
            traits.complete = true;
            break;
        } else if ((code == 0xB8 || code == 0x00) && traits.headersSize == 0) {
            traits.headersSize = i;
        } else if (code >= 0x01 && code <= 0xAF) {
            // A slice with no picture coding extension before it: MPEG-1.
            if (!traits.mpeg2) traits.fieldOrder = 'p';
            traits.complete = true;
            break;
        }
    }
    // All ones means variable only when the extension bits are 0; otherwise they are the low 18
    // bits of a larger value. The unit is 400 bit/s, so 10000 gives 4000000.
    if (bitRateValue != kVariableBitRate || bitRateExtension != 0) {
        traits.bitRate = ((int64_t{bitRateExtension} << 18) | bitRateValue) * 400;
    }
    return traits;
}

Rate SampleAspect(const SequenceTraits& traits) {
    const int code = traits.aspectCode;
    // The code is four bits wide, so 15 can occur and would index past the table's end.
    if (!traits.mpeg2) return code > 0 && code < 15 ? kMpeg1SampleAspects[code] : Rate{};
    if (code == 1) return {1, 1};
    if (code < 2 || code > 4) return {};
    const int width = traits.displayWidth > 0 ? traits.displayWidth : traits.width;
    const int height = traits.displayHeight > 0 ? traits.displayHeight : traits.height;
    if (width <= 0 || height <= 0) return {};
    const Rate display = kMpeg2DisplayAspects[code];
    // The sample aspect is the display aspect times height over width: 16:9 at 720 by 576 gives
    // 9216:6480, reduced to 64:45.
    return Reduced(int64_t(display.numerator) * height, int64_t(display.denominator) * width);
}

Rate DisplayAspect(const SequenceTraits& traits) {
    // These codes name the display aspect itself, so no picture size is needed.
    if (traits.mpeg2 && traits.aspectCode >= 2 && traits.aspectCode <= 4) {
        return kMpeg2DisplayAspects[traits.aspectCode];
    }
    const Rate sample = SampleAspect(traits);
    if (sample.numerator <= 0 || traits.width <= 0 || traits.height <= 0) return {};
    // Square samples at 352 by 288 give 11:9.
    return Reduced(int64_t(sample.numerator) * traits.width,
                   int64_t(sample.denominator) * traits.height);
}
