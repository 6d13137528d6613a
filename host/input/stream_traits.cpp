/*
 * Turns the headers at the start of an MPEG video stream into size, rates, field order and aspect
 * ratios. FindSequenceHeader() gives the place where ScanSequence() has to begin; the
 * SequenceTraits it fills then go to SampleAspect() and DisplayAspect(). Frame rates can also come
 * from a measured value or a frame duration. An empty Rate stands for a value that is not known.
 */
#include "host/input/stream_traits.h"

#include <cmath>
#include <numeric>

#include "syntax/headers.h"
#include "syntax/start_code_scan.h"
#include "syntax/start_codes.h"

namespace {

// The gcd is 0 only when both terms are 0. The terms are narrowed to int after the division, so
// callers can pass products wider than int.
Rate Reduced(int64_t numerator, int64_t denominator) {
    const int64_t divisor = std::gcd(numerator, denominator);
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

constexpr int kVariableBitRate = 0x3FFFF;
constexpr size_t kStartCodeBytes = 4;

}  // namespace

// Rounding to 1001ths recovers the NTSC rates exactly: 29.97 gives 30000/1001, while 25 gives
// 25025/1001, reduced to 25/1. The negated comparison turns NaN away too.
Rate RateFromProbe(double framesPerSecond) {
    if (!(framesPerSecond > 0) || !std::isfinite(framesPerSecond)) return {};
    return Reduced(std::llround(framesPerSecond * 1001), 1001);
}

// The duration is in units of 100 ns. Durations are whole numbers, so 30000/1001 arrives as
// 333666, cut from 333666.67; the table is compared with the same truncation. Division alone would
// make 5000000/166833 of it.
Rate RateFromDuration(int32_t duration) {
    if (duration <= 0) return {};
    for (const Rate& rate : kMpegRates) {
        const int64_t expected = int64_t(10000000) * rate.denominator / rate.numerator;
        if (expected == duration) return rate;
    }
    return Reduced(10000000, duration);
}

// Returns the offset of the header's 00 00 01 prefix, or size if there is none. The scan starts
// fresh at from, so a prefix begun before it is missed: a caller that resumes must step back 3
// bytes.
size_t FindSequenceHeader(const uint8_t* bytes, size_t size, size_t from) {
    const uint8_t* const end = bytes + size;
    uint32_t state = kFreshScan;
    for (const uint8_t* p = bytes + from; p < end;) {
        p = FindStartCode(p, end, &state);
        if (!StartCodeFound(state)) break;
        if (uint8_t(state) == kSequenceHeaderCode) return size_t(p - bytes) - kStartCodeBytes;
    }
    return size;
}

SequenceTraits ScanSequence(const uint8_t* bytes, size_t size) {
    SequenceTraits traits;
    const uint8_t* const end = bytes + size;
    uint32_t state = kFreshScan;
    const uint8_t* p = FindStartCode(bytes, end, &state);
    SequenceHeader header;
    // The start code must be the very first 4 bytes; a header further in is refused, and found
    // stays unset.
    if (p != bytes + kStartCodeBytes || !StartCodeFound(state) || uint8_t(state) != kSequenceHeaderCode ||
        !ReadSequenceHeader(p, size_t(end - p), &header)) {
        return traits;
    }
    traits.found = true;
    traits.width = header.horizontalSizeValue;
    traits.height = header.verticalSizeValue;
    traits.aspectCode = header.aspectRatioInformation;
    const int rateCode = header.frameRateCode;
    if (rateCode >= 1 && rateCode <= 8) traits.frameRate = kMpegRates[rateCode - 1];
    int bitRateExtension = 0;
    bool progressiveSequence = false;
    while (p < end) {
        p = FindStartCode(p, end, &state);
        if (!StartCodeFound(state)) break;
        const uint8_t code = uint8_t(state);
        const size_t left = size_t(end - p);
        SequenceExtension sequence;
        SequenceDisplayExtension display;
        PictureCodingExtension coding;
        // Only the first sequence extension is taken, as mpeg2 is set from then on. The other two
        // extensions count only after it.
        if (code == kExtensionCode && !traits.mpeg2 && ReadSequenceExtension(p, left, &sequence)) {
            traits.mpeg2 = true;
            progressiveSequence = sequence.progressiveSequence;
            // The header holds the low 12 bits and the extension those above: 3584 with extension
            // 1 is 4096 + 3584 = 7680.
            traits.width |= sequence.horizontalSizeExtension << 12;
            traits.height |= sequence.verticalSizeExtension << 12;
            bitRateExtension = sequence.bitRateExtension;
        } else if (code == kExtensionCode && traits.mpeg2 && ReadSequenceDisplayExtension(p, left, &display)) {
            traits.displayWidth = display.displayHorizontalSize;
            traits.displayHeight = display.displayVerticalSize;
        } else if (code == kExtensionCode && traits.mpeg2 && ReadPictureCodingExtension(p, left, &coding)) {
            // A field picture's top_field_first is 0 by rule: the field
            // coded first is the one shown first.
            const int structure = coding.pictureStructure;
            const bool topFieldFirst = structure == kFramePicture ? coding.topFieldFirst : structure == kTopField;
            // Either progressive flag is enough, and outweighs the field order.
            traits.fieldOrder = progressiveSequence || coding.progressiveFrame ? 'p'
                                : topFieldFirst                                ? 't'
                                                                               : 'b';
            traits.complete = true;
            break;
        } else if ((code == kGroupCode || code == kPictureStartCode) && traits.headersSize == 0) {
            // Set once, at the first group or picture: a picture header after a group must not
            // move the end of the sequence's headers.
            traits.headersSize = size_t(p - bytes) - kStartCodeBytes;
        } else if (IsSliceCode(code)) {
            // A slice with no picture coding extension before it: MPEG-1.
            if (!traits.mpeg2) traits.fieldOrder = 'p';
            traits.complete = true;
            break;
        }
    }
    // The rate is in units of 400 bit/s, with the extension above the value's 18 bits: 15000 gives
    // 6000000. All 18 bits set with no extension means a variable rate, so bitRate is left alone.
    if (header.bitRateValue != kVariableBitRate || bitRateExtension != 0) {
        traits.bitRate = ((int64_t{bitRateExtension} << 18) | header.bitRateValue) * 400;
    }
    return traits;
}

Rate SampleAspect(const SequenceTraits& traits) {
    const int code = traits.aspectCode;
    // The same code means different things in the two standards: 3 is a 64:45 sample in MPEG-1 but
    // a 16:9 display in MPEG-2.
    if (!traits.mpeg2) return code > 0 && code < 15 ? kMpeg1SampleAspects[code] : Rate{};
    if (code == 1) return {1, 1};
    if (code < 2 || code > 4) return {};
    const int width = traits.displayWidth > 0 ? traits.displayWidth : traits.width;
    const int height = traits.displayHeight > 0 ? traits.displayHeight : traits.height;
    if (width <= 0 || height <= 0) return {};
    const Rate display = kMpeg2DisplayAspects[code];
    // Sample aspect is display aspect times height over width: 16:9 at 720x576 gives 9216:6480,
    // reduced to 64:45.
    return Reduced(int64_t(display.numerator) * height, int64_t(display.denominator) * width);
}

Rate DisplayAspect(const SequenceTraits& traits) {
    if (traits.mpeg2 && traits.aspectCode >= 2 && traits.aspectCode <= 4) {
        return kMpeg2DisplayAspects[traits.aspectCode];
    }
    // Left here are MPEG-1 and square MPEG-2 samples, where the picture's size decides: 640x480
    // with 1:1 samples gives 4:3.
    const Rate sample = SampleAspect(traits);
    if (sample.numerator <= 0 || traits.width <= 0 || traits.height <= 0) return {};
    return Reduced(int64_t(sample.numerator) * traits.width,
                   int64_t(sample.denominator) * traits.height);
}
