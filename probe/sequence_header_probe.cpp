/*
 * Hops from start code to start code and picks bit fields straight out of the bytes behind each
 * one. A sequence header supplies the low bits of size and bit rate, which stay in locals so that
 * a sequence extension after it can add the high bits and write the totals again. Payloads too
 * short for their fields are passed over.
 */
#include "probe/sequence_header_probe.h"

#include <cstdio>

#include "probe/start_code.h"

namespace {

// Frame rate times 1001, by frame_rate_code. Codes 9 to 15 are reserved in
// the standard; these are the rates hosts have come to expect for them.
constexpr int32_t kFrameRates1001[16] = {0,     24000, 24024, 25025, 30000, 30030,
                                         50050, 60000, 60060, 15015, 5005,  10010,
                                         12012, 15015, 25025, 25025};

constexpr uint32_t kSequenceHeader = 0x1B3;
constexpr uint32_t kExtension = 0x1B5;
constexpr uint32_t kFirstSlice = 0x101;
constexpr uint32_t kLastSlice = 0x1AF;
constexpr int kSequenceExtensionId = 1;

// The bit rate travels as an int32; extensions can make it larger.
int32_t Saturated(int64_t bitRate) { return bitRate > INT32_MAX ? INT32_MAX : int32_t(bitRate); }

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
        // Fresh on each round, so a code's four bytes must all lie ahead of data; carried over,
        // code 00 followed by 00 01 would pass for another prefix.
        uint32_t state = 0xFFFFFFFF;
        data = FindStartCode(data, end, &state);
        const int64_t left = end - data;
        const uint8_t* b = data;

        if (state == kSequenceHeader && left >= 7) {
            // Two 12-bit fields share b[1]: 2D 02 40 gives 720 and 576.
            width = (b[0] << 4) | (b[1] >> 4);
            height = ((b[1] & 0x0F) << 8) | b[2];
            info->width = width;
            info->height = height;
            SetAspect(info, b[3] >> 4);
            rate1001 = kFrameRates1001[b[3] & 0x0F];
            info->frameRate = rate1001 / 1001.0;
            // 18 bits in units of 400 bits per second: 20000 gives 8000000.
            rate = int64_t{(b[4] << 10) | (b[5] << 2) | (b[6] >> 6)} * 400;
            if (bitRate != nullptr) *bitRate = Saturated(rate);
            std::printf("SEQ_START_CODE %dx%d, %.02f, %d kbps\r\n", width, height,
                        info->frameRate, Saturated(rate) / 1000);
        } else if (state == kExtension && left >= 1 && (b[0] >> 4) == kSequenceExtensionId &&
                   left >= 6) {
            // Twelve more bits above the header's 18, so one unit here is 2^18 * 400.
            rate += int64_t{((b[2] & 0x1F) << 7) | (b[3] >> 1)} * 104857600;
            if (bitRate != nullptr) *bitRate = Saturated(rate);
            // Bits 12 and 13: a width of 5000 comes as 904 in the header and 1 here.
            width |= (((b[1] & 1) << 1) | (b[2] >> 7)) << 12;
            height |= ((b[2] >> 5) & 3) << 12;
            info->width = width;
            info->height = height;
            std::printf("EXT_START_CODE %dx%d, %.02f, %d kbps\r\n", width, height,
                        rate1001 / 1001.0, Saturated(rate) / 1000);
        } else if (state >= kFirstSlice && state <= kLastSlice) {
            return;
        }
    }
}
