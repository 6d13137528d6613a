// The host's count of a raw stream's pictures against the decoder itself:
// on every elementary stream of the fixtures and of the shared collection,
// and on damaged variants of each, the count agrees with the pictures
// MpegDecoder returns, and a decoder entered where an entry says (given the
// entry's headers, reset, then the bytes from the entry on) returns the full
// decode's pictures from the entry's count on, its I picture at keyCount.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decoder/mpeg_decoder.h"
#include "host/input/picture_count.h"
#include "tests/host/input/whole_stream_count.h"
#include "tests/support/damaged_variants.h"
#include "tests/support/push_decoder.h"
#include "tests/support/stream_files.h"

namespace {

constexpr double kRate = 25.0;
constexpr int64_t kFrame = 400000;  // 100 ns units
constexpr size_t kSampleSize = 4096;
// Entries decoded per stream: the first, the last and some between.
constexpr size_t kEntriesTried = 5;

std::vector<Picture> DecodeAll(const std::vector<uint8_t>& stream) {
    std::vector<Sample> samples = Split(WithSequenceEnd(stream), kSampleSize);
    if (!samples.empty()) samples[0].timeCode = 0;
    return DecodeSamples(MakeConfig(0, 0, kRate), samples);
}

// As the host enters a raw stream for --start.
std::vector<Picture> DecodeFrom(const std::vector<uint8_t>& stream, const StreamEntry& entry) {
    MpegDecoder decoder(MakeConfig(0, 0, kRate));
    std::vector<Picture> dropped;
    if (entry.headersSize > 0) {
        decoder.AddData(stream.data() + entry.headersOffset, int32_t(entry.headersSize), -1);
        Drain(decoder, &dropped);
    }
    decoder.Reset();
    const std::vector<uint8_t> rest(stream.begin() + entry.offset, stream.end());
    std::vector<Sample> samples = Split(WithSequenceEnd(rest), kSampleSize);
    samples[0].timeCode = entry.count * kFrame;
    return DecodeSamples(decoder, samples);
}

std::vector<size_t> EntriesTried(size_t entries) {
    std::vector<size_t> tried;
    for (size_t k = 0; k < kEntriesTried && k < entries; ++k) {
        const size_t at = entries <= kEntriesTried ? k : k * (entries - 1) / (kEntriesTried - 1);
        if (tried.empty() || tried.back() != at) tried.push_back(at);
    }
    return tried;
}

void ExpectCountOf(const std::string& name, const std::vector<uint8_t>& stream, bool whole) {
    SCOPED_TRACE(name);
    const PictureCount count = CountWholeStream(stream, MpegDecoder::kMaxFrameBufferBytes);
    const std::vector<Picture> all = DecodeAll(stream);
    if (count.Certain()) {
        EXPECT_EQ(count.Returned(), int64_t(all.size())) << "pictures";
    }
    const std::vector<StreamEntry>& entries = count.Entries();
    ASSERT_FALSE(entries.empty());
    for (size_t k : EntriesTried(entries.size())) {
        const StreamEntry& entry = entries[k];
        SCOPED_TRACE("entry " + std::to_string(k) + " at " + std::to_string(entry.offset) + ", count " +
                     std::to_string(entry.count) + ", key " + std::to_string(entry.keyCount));
        ASSERT_LE(entry.count, entry.keyCount);
        ASSERT_LE(entry.keyCount, int64_t(all.size()));
        std::vector<Picture> entered = DecodeFrom(stream, entry);
        std::vector<Picture> expected(all.begin() + entry.count, all.end());
        // Past where the count stops, the pictures are the decoder's alone.
        if (count.Certain()) {
            ASSERT_EQ(entered.size(), expected.size()) << "pictures from the entry";
        } else {
            const size_t known = size_t(count.Returned() - entry.count);
            ASSERT_GE(entered.size(), known);
            entered.resize(known);
            expected.resize(known);
        }
        if (k == 0) {
            ExpectSamePictures(entered, expected, whole ? kWithTimes : kTimesNotPixels);
            continue;
        }
        // Pictures whose slices do not cover them keep what their frame
        // buffer held, which differs in the entered decoder, and so do the
        // pictures made of a reference it never had: only the I picture's
        // pixels are compared, in a stream that is whole.
        ExpectSamePictures(entered, expected, kTimesNotPixels);
        const size_t key = size_t(entry.keyCount);
        EXPECT_EQ(all[key].keyFrame, 1);
        if (whole) {
            EXPECT_EQ(entered[key - size_t(entry.count)].md5, all[key].md5);
        }
    }
}

class PictureCountTest : public testing::TestWithParam<std::string> {};

TEST_P(PictureCountTest, AgreesWithTheDecoder) {
    ExpectCountOf("the stream", ReadFile(GetParam()), true);
}

TEST_P(PictureCountTest, AgreesWithTheDecoderOnDamagedVariants) {
    for (const StreamVariant& variant : DamagedVariants(ReadFile(GetParam()))) {
        ExpectCountOf(variant.name, variant.bytes, false);
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, PictureCountTest, testing::ValuesIn(ElementaryStreams()),
                         [](const testing::TestParamInfo<std::string>& info) { return StreamTestName(info.param); });

TEST(PictureCount, SharedStreamsArePresent) {
    if (SharedStreamsDir().empty()) {
        GTEST_SKIP() << "the shared stream collection (../shared/streams) is absent; "
                        "the count is checked on the fixtures alone";
    }
}

TEST(PictureCount, SkipsSequencesThePlugInSkips) {
    EXPECT_EQ(PictureCount::kPluginFrameBufferCap, MpegDecoder::kMaxFrameBufferBytes);
}

}  // namespace
