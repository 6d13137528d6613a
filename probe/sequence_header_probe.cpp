/*
 * Walks a buffer from start code to start code and turns the sequence headers it meets into size,
 * rate and aspect figures. ReadSequenceHeader supplies the low bits of size and bit rate and
 * ReadSequenceExtension the high ones, so the running values live outside the loop and an
 * extension builds on the header before it. The first slice ends the walk.
 */
#include "probe/sequence_header_probe.h"

#include <cstdio>

#include "syntax/headers.h"
#include "syntax/start_code_scan.h"
#include "syntax/start_codes.h"

namespace {

// Frame rate times 1001, by frame_rate_code. Codes 9 to 15 are reserved in
// the standard; these are the rates hosts have come to expect for them.
constexpr int32_t kFrameRates1001[16] = {0,     24000, 24024, 25025, 30000, 30030,
                                         50050, 60000, 60060, 15015, 5005,  10010,
                                         12012, 15015, 25025, 25025};

// The bit rate travels as an int32; extensions can make it larger.
int32_t Saturated(int64_t bitRate) { return bitRate > INT32_MAX ? INT32_MAX : int32_t(bitRate); }

// Codes other than 1 and 3, 0 included, give 4:3, so both fields are written whatever the code.
void SetAspect(StreamInfo* info, int code) {
    if (code == 1) {
        info->aspectX = 1;
        info->aspectY = 1;
    } else if (code == 3) {
        info->aspectX = 16;
        info->aspectY = 9;
    } else {
        info->aspectX = 4;
        info->aspectY = 3;
    }
}

}  // namespace

void ProbeSequenceHeader(const uint8_t* data, int32_t count, StreamInfo* info, int32_t* bitRate) {
    const uint8_t* const end = data + count;
    int32_t width = 0;
    int32_t height = 0;
    int64_t rate = 0;  // bits per second
    double rate1001 = 0;

    while (data < end) {
        // A fresh state keeps the previous code's xx byte out of the next prefix: after 00 00 01
        // 00, the bytes 00 01 would otherwise complete another one.
        uint32_t state = kFreshScan;
        data = FindStartCode(data, end, &state);
        if (!StartCodeFound(state)) break;
        const uint8_t code = uint8_t(state);
        const size_t left = size_t(end - data);
        SequenceHeader header;
        SequenceExtension extension;

        if (code == kSequenceHeaderCode && ReadSequenceHeader(data, left, &header)) {
            width = header.horizontalSizeValue;
            height = header.verticalSizeValue;
            info->width = width;
            info->height = height;
            SetAspect(info, header.aspectRatioInformation);
            // The code has four bits, so it stays inside the table; code 3 gives 25025 / 1001 =
            // 25.
            rate1001 = kFrameRates1001[header.frameRateCode];
            info->frameRate = rate1001 / 1001.0;
            rate = int64_t{header.bitRateValue} * 400;
            if (bitRate != nullptr) *bitRate = Saturated(rate);
            std::printf("SEQ_START_CODE %dx%d, %.02f, %d kbps\r\n", width, height,
                        info->frameRate, Saturated(rate) / 1000);
        } else if (code == kExtensionCode && ReadSequenceExtension(data, left, &extension)) {
            // The extension's bits sit above the header's 18, and 400 * 2^18 is 104857600. Twelve
            // such bits overflow 32, hence the int64.
            rate += int64_t{extension.bitRateExtension} * 104857600;
            if (bitRate != nullptr) *bitRate = Saturated(rate);
            // The header fills bits 0 to 11: 904 with an extension of 1 becomes 5000.
            width |= extension.horizontalSizeExtension << 12;
            height |= extension.verticalSizeExtension << 12;
            info->width = width;
            info->height = height;
            std::printf("EXT_START_CODE %dx%d, %.02f, %d kbps\r\n", width, height,
                        rate1001 / 1001.0, Saturated(rate) / 1000);
        } else if (IsSliceCode(code)) {
            return;
        }
    }
}
