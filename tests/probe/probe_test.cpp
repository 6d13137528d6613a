/*
 * Builds MPEG sequence headers and extensions from field values, joins them into short streams and
 * checks what the probe stores and prints for them. Probe fills the outputs with marker values
 * before each call, so a field the probe left alone can be told from one it set to zero. Most
 * expectations sit in one table of cases; the tests after it go through the frame rate codes, a
 * null bit rate pointer and the start of real files. The last one calls the GetStreamInfo entry
 * point, to see which bytes of a sample reach the probe.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "plugin/entry_points.h"
#include "probe/sequence_header_probe.h"
#include "tests/support/stream_files.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Takes the left side by value and appends to that copy, so chains such as header + picture +
// header leave the shared constants unchanged.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A sequence header: 00 00 01 B3, 12-bit sizes, aspect and rate codes, the
// 18-bit bit_rate_value, marker, VBV size, flags.
Bytes SequenceHeader(int width, int height, int aspect, int rate, uint32_t bitRateValue) {
    // For 720x576, aspect 2, rate 3 and bit rate value 20000 the bytes after the start code are 2D
    // 02 40 23 13 88 20 00. The middle size byte holds the low four bits of the width and the high
    // four of the height; 0x20 is the marker bit.
    return {0x00, 0x00, 0x01, 0xB3, uint8_t(width >> 4),
            uint8_t((width & 15) << 4 | height >> 8), uint8_t(height), uint8_t(aspect << 4 | rate),
            uint8_t(bitRateValue >> 10), uint8_t(bitRateValue >> 2),
            uint8_t((bitRateValue & 3) << 6 | 0x20), 0x00};
}

// A sequence extension with its size and bit-rate extension fields.
Bytes SequenceExtension(int widthExtension, int heightExtension, uint32_t bitRateExtension) {
    // The extension supplies the bits above those in the header: two for each size and twelve for
    // the bit rate, split across bytes. For 1, 2, 3 the sixth to eighth bytes are 8A C0 07, where
    // the last bit of 07 is the marker.
    return {0x00, 0x00, 0x01, 0xB5, 0x14,
            uint8_t(0x8A | (widthExtension >> 1)),
            uint8_t((widthExtension & 1) << 7 | heightExtension << 5 | bitRateExtension >> 7),
            uint8_t((bitRateExtension & 0x7F) << 1 | 1), 0x00, 0x00};
}

// Start code 01 begins a slice, at which the probe stops: a header placed after it is not read.
const Bytes kSlice = {0x00, 0x00, 0x01, 0x01, 0x12, 0x34};
// Start code 00 begins a picture. The probe goes on past it, so a header that follows still
// counts.
const Bytes kPicture = {0x00, 0x00, 0x01, 0x00, 0x00, 0x0F, 0xFF, 0xF8};

struct Probed {
    StreamInfo info;
    int32_t bitRate;
    std::string printed;
};

// A negative value that no header can yield for a size, rate or aspect, so finding it afterwards
// means the field was not written.
constexpr int32_t kUntouched = -7;

// Runs the probe on the bytes and returns everything it could have changed, with the text it
// printed. Without withBitRate the probe gets a null pointer and bitRate keeps its marker.
Probed Probe(const Bytes& bytes, bool withBitRate = true) {
    Probed result;
    // Fills every byte first, since the table test checks that hostBytes16 still holds 0xEE; the
    // fields with expectations of their own then get the marker.
    std::memset(&result.info, 0xEE, sizeof result.info);
    result.info.width = result.info.height = kUntouched;
    result.info.aspectX = result.info.aspectY = kUntouched;
    result.info.frameRate = kUntouched;
    result.bitRate = kUntouched;
    testing::internal::CaptureStdout();
    ProbeSequenceHeader(bytes.data(), int32_t(bytes.size()), &result.info,
                        withBitRate ? &result.bitRate : nullptr);
    result.printed = testing::internal::GetCapturedStdout();
    return result;
}

struct ProbeCase {
    // Also becomes the last part of the test's name, so it has to be unique and made of letters,
    // digits or underscores.
    const char* name;
    Bytes bytes;
    int32_t width, height;
    double frameRate;
    int32_t aspectX, aspectY;
    int32_t bitRate;
    const char* printed;
};

// GoogleTest finds this by its name and shows the case's name in messages in place of a dump of
// the struct.
void PrintTo(const ProbeCase& c, std::ostream* out) { *out << c.name; }

class ProbeTest : public testing::TestWithParam<ProbeCase> {};

TEST_P(ProbeTest, ReportsWhatTheHeadersSay) {
    const ProbeCase& c = GetParam();
    const Probed probed = Probe(c.bytes);
    EXPECT_EQ(probed.info.width, c.width);
    EXPECT_EQ(probed.info.height, c.height);
    // Compared exactly, not within a tolerance: the probe must arrive at the same double as 30000
    // / 1001.0 in the table.
    EXPECT_EQ(probed.info.frameRate, c.frameRate);
    EXPECT_EQ(probed.info.aspectX, c.aspectX);
    EXPECT_EQ(probed.info.aspectY, c.aspectY);
    EXPECT_EQ(probed.bitRate, c.bitRate);
    EXPECT_EQ(probed.printed, c.printed);
    for (uint8_t byte : probed.info.hostBytes16) EXPECT_EQ(byte, 0xEE);
}

constexpr int32_t U = kUntouched;

// Bit rates count in units of 400 bit/s, and the printed kbps are cut, not rounded: value 3 gives
// 1200 and prints 1, value 1 gives 400 and prints 0. An extension adds 4096 per size step and 2^18
// units, 104857600 bit/s, per bit rate step, so 100x200 with 1, 2, 3 becomes 4196x8392 at 4000 + 3
// * 104857600. Headers with fewer than eight bytes after the start code, or extensions with fewer
// than six, change nothing in these cases.
INSTANTIATE_TEST_SUITE_P(
    Headers, ProbeTest,
    testing::Values(
        ProbeCase{"Pal", SequenceHeader(720, 576, 2, 3, 20000) + kPicture, 720, 576, 25.0, 4, 3,
                  8000000, "SEQ_START_CODE 720x576, 25.00, 8000 kbps\r\n"},
        ProbeCase{"NtscRateAndWide", SequenceHeader(720, 480, 3, 4, 3), 720, 480, 30000 / 1001.0,
                  16, 9, 1200, "SEQ_START_CODE 720x480, 29.97, 1 kbps\r\n"},
        ProbeCase{"SquarePixelsRateZero", SequenceHeader(352, 288, 1, 0, 0), 352, 288, 0.0, 1, 1,
                  0, "SEQ_START_CODE 352x288, 0.00, 0 kbps\r\n"},
        ProbeCase{"AspectFourAndRate15", SequenceHeader(16, 16, 4, 15, 1), 16, 16, 25.0, 4, 3, 400,
                  "SEQ_START_CODE 16x16, 25.00, 0 kbps\r\n"},
        ProbeCase{"ExtensionWithoutSizeBits",
                  SequenceHeader(1920, 1088, 3, 3, 50000) + SequenceExtension(0, 0, 0) + kSlice,
                  1920, 1088, 25.0, 16, 9, 20000000,
                  "SEQ_START_CODE 1920x1088, 25.00, 20000 kbps\r\n"
                  "EXT_START_CODE 1920x1088, 25.00, 20000 kbps\r\n"},
        ProbeCase{"ExtensionSizeAndBitRateBits",
                  SequenceHeader(100, 200, 2, 1, 10) + SequenceExtension(1, 2, 3), 4196, 8392,
                  24000 / 1001.0, 4, 3, 4000 + 3 * 104857600,
                  "SEQ_START_CODE 100x200, 23.98, 4 kbps\r\n"
                  "EXT_START_CODE 4196x8392, 23.98, 314576 kbps\r\n"},
        // 20 and more in bit_rate_extension pass int32: the rate saturates.
        ProbeCase{"BitRateBeyondInt32Saturates",
                  SequenceHeader(720, 576, 2, 3, 0x3FFFF) + SequenceExtension(0, 0, 0xFFF), 720,
                  576, 25.0, 4, 3, 2147483647,
                  "SEQ_START_CODE 720x576, 25.00, 104857 kbps\r\n"
                  "EXT_START_CODE 720x576, 25.00, 2147483 kbps\r\n"},
        ProbeCase{"LaterHeaderOverwrites",
                  SequenceHeader(176, 144, 2, 3, 100) + kPicture + SequenceHeader(352, 288, 3, 5, 200),
                  352, 288, 30.0, 16, 9, 80000,
                  "SEQ_START_CODE 176x144, 25.00, 40 kbps\r\nSEQ_START_CODE 352x288, 30.00, 80 kbps\r\n"},
        ProbeCase{"SliceEndsTheProbe", kSlice + SequenceHeader(720, 576, 2, 3, 1), U, U, U, U, U, U,
                  ""},
        ProbeCase{"ExtensionWithoutHeaderBuildsOnZeros", SequenceExtension(1, 0, 1) + kSlice, 4096,
                  0, U, U, U, 104857600, "EXT_START_CODE 4096x0, 0.00, 104857 kbps\r\n"},
        ProbeCase{"OtherExtensionIgnored",
                  Bytes{0x00, 0x00, 0x01, 0xB5, 0x24, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, U, U, U, U, U, U,
                  ""},
        ProbeCase{"HeaderWithSixBytesIsSkipped",
                  Bytes{0x00, 0x00, 0x01, 0xB3, 0x2D, 0x02, 0x40, 0x23, 0x00, 0x00}, U, U, U, U, U, U,
                  ""},
        ProbeCase{"HeaderAsTheLastFourBytes", Bytes{0x12, 0x00, 0x00, 0x01, 0xB3}, U, U, U, U, U, U,
                  ""},
        ProbeCase{"ExtensionWithFiveBytesIsSkipped",
                  SequenceHeader(64, 48, 1, 3, 1) + Bytes{0x00, 0x00, 0x01, 0xB5, 0x14, 0x8B, 0x80, 0x01, 0x00},
                  64, 48, 25.0, 1, 1, 400, "SEQ_START_CODE 64x48, 25.00, 0 kbps\r\n"},
        ProbeCase{"StraddlingPrefixIsNotFound", Bytes{0x44, 0x55, 0x00, 0x00}, U, U, U, U, U, U, ""},
        ProbeCase{"Empty", Bytes{}, U, U, U, U, U, U, ""}),
    [](const testing::TestParamInfo<ProbeCase>& info) { return info.param.name; });

TEST(Probe, EveryFrameRateCode) {
    // Indexed by the four-bit code. MPEG-2 defines 1 to 8; the values for 9 to 15 are this probe's
    // own, and code 0 gives a rate of 0.
    const double expected[16] = {0,  24000 / 1001.0, 24, 25, 30000 / 1001.0, 30, 50, 60000 / 1001.0,
                                 60, 15,             5,  10, 12,             15, 25, 25};
    for (int code = 0; code < 16; ++code) {
        EXPECT_EQ(Probe(SequenceHeader(64, 64, 1, code, 1)).info.frameRate, expected[code]) << code;
    }
}

TEST(Probe, NullBitRateIsNotWritten) {
    // The extension carries a bit rate bit as well, so both the header and the extension have a
    // rate to report while the pointer is null.
    const Probed probed = Probe(SequenceHeader(720, 576, 2, 3, 20000) + SequenceExtension(0, 0, 1),
                                false);
    EXPECT_EQ(probed.info.width, 720);
    EXPECT_EQ(probed.bitRate, kUntouched);
}

// Sizes, rates, aspect codes and bit rates as ffprobe and ffmpeg's header
// trace read them from the same files.
TEST(Probe, RealStreams) {
    struct Case {
        std::string path;
        const char* printed;
        int32_t width, height;
        double frameRate;
        int32_t aspectX, aspectY;
    };
    std::vector<Case> cases = {
        {std::string(MPEGVIDEO_FIXTURES) + "/mpeg2_bigsize_720x576.m2v",
         "SEQ_START_CODE 720x576, 25.00, 104857 kbps\r\nEXT_START_CODE 720x576, 25.00, 104857 kbps\r\n",
         720, 576, 25.0, 1, 1},
        {std::string(MPEGVIDEO_FIXTURES) + "/mpeg1_ipb_352x240.m1v",
         "SEQ_START_CODE 352x240, 29.97, 104857 kbps\r\n", 352, 240, 30000 / 1001.0, 1, 1},
    };
    // Without the shared streams the directory is empty, and the test runs on the two fixtures
    // alone.
    const std::string shared = SharedStreamsDir();
    if (!shared.empty()) {
        cases.push_back({shared + "/conformance/tcela/tcela-19-wide/stream",
                         "SEQ_START_CODE 768x128, 23.98, 1856 kbps\r\n", 768, 128, 24000 / 1001.0,
                         4, 3});
        cases.push_back({shared + "/real/cinecutie_720x576.m2v",
                         "SEQ_START_CODE 720x576, 25.00, 7500 kbps\r\nEXT_START_CODE 720x576, 25.00, 7500 kbps\r\n",
                         720, 576, 25.0, 4, 3});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Bytes bytes = ReadFile(c.path);
        // A host probes just the start of a file; c_host.c passes at most 4096 bytes too. The
        // minimum keeps a shorter file from being padded with zeros.
        bytes.resize(std::min<size_t>(bytes.size(), 4096));
        const Probed probed = Probe(bytes);
        EXPECT_EQ(probed.printed, c.printed);
        EXPECT_EQ(probed.info.width, c.width);
        EXPECT_EQ(probed.info.height, c.height);
        EXPECT_EQ(probed.info.frameRate, c.frameRate);
        EXPECT_EQ(probed.info.aspectX, c.aspectX);
        EXPECT_EQ(probed.info.aspectY, c.aspectY);
    }
}

TEST(GetStreamInfo, ProbesThePayloadOnly) {
    const Bytes header = SequenceHeader(720, 576, 2, 3, 20000);
    // Each header is 12 bytes long, 24 in all. From offset 0 both are read and the second
    // overwrites the first, hence 720; offset 13 cuts the first zero of the second start code, so
    // none is found.
    const Bytes bytes = SequenceHeader(176, 144, 2, 3, 1) + header;
    MediaSample sample{};
    sample.data = bytes.data();
    sample.length = int32_t(bytes.size());
    struct Case {
        int32_t offset;
        int32_t width;
    };
    // From offset 12 the first header is skipped; offsets outside the
    // buffer probe nothing.
    for (const Case& c : {Case{0, 720}, Case{12, 720}, Case{13, U}, Case{-1, U},
                          Case{int32_t(bytes.size()) + 1, U}, Case{int32_t(bytes.size()), U}}) {
        sample.offset = c.offset;
        StreamInfo info{};
        // The struct starts zeroed, so width gets the marker to show whether the probe wrote it.
        info.width = U;
        int32_t bitRate = U;
        testing::internal::CaptureStdout();
        GetStreamInfo(&sample, 0, &info, &bitRate, 0);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(info.width, c.width) << c.offset;
        // A line is printed exactly when the width was written: an offset that yields no header
        // must also stay silent.
        EXPECT_EQ(printed.empty(), c.width == U) << c.offset;
    }
}

}  // namespace
