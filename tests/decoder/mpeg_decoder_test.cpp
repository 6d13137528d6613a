/*
 * Pushes whole MPEG-1 and MPEG-2 streams through MpegDecoder and holds the frames it returns
 * against libmpeg2's own output for the same bytes, or against counts and times worked out by
 * hand. A stream is usually loaded, closed with a sequence end code, cut into samples, given time
 * codes where timing matters, then pushed with AddData and pulled until no frame is left. The end
 * code matters because the last pictures are held back until it arrives. The table-driven test
 * varies stream and sample size. The tests after it fix one stream each, or a few, to pin down
 * hold-back, the output record, buffer growth, timing, reset and damaged or empty sequences.
 */
#include "decoder/mpeg_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "decoder/libmpeg2.h"
#include "decoder/time_stamping.h"
#include "tests/support/pictures.h"
#include "tests/support/push_decoder.h"
#include "tests/support/start_codes.h"
#include "tests/support/stream_files.h"

namespace {

// One row of the table. The outputs expected are pictures plus repeats, so the tff pulldown row
// with 8 and 1 must give 9.
struct FixtureCase {
    const char* file;
    int width;   // configured, as a host would from the container
    int height;
    double frameRate;
    size_t pictures;  // coded pictures, all shown once the sequence ends
    size_t repeats;   // second outputs of pictures repeating their top field
};

const FixtureCase kFixtures[] = {
    {"tiny_ipb_64x48.m2v", 64, 48, 25, 6, 0},
    {"mpeg2_ipb_176x144.m2v", 176, 144, 25, 24, 0},
    {"mpeg2_ip_176x144.m2v", 176, 144, 25, 10, 0},
    {"mpeg2_opengop_176x144.m2v", 176, 144, 25, 24, 0},
    {"mpeg1_ipb_352x240.m1v", 352, 240, 30000.0 / 1001, 15, 0},
    {"mpeg2_ipb_360x240.m2v", 360, 240, 30000.0 / 1001, 9, 0},
    {"mpeg2_interlaced_422_176x144.m2v", 176, 144, 30000.0 / 1001, 9, 0},
    {"mpeg2_progressive_422_176x144.m2v", 176, 144, 25, 6, 0},
    {"mpeg2_bigsize_720x576.m2v", 720, 576, 25, 4, 0},
    {"mpeg2_sizechange.m2v", 176, 144, 25, 8, 0},
    {"mpeg2enc_pulldown_tff_352x480.m2v", 352, 480, 30000.0 / 1001, 8, 1},
    {"mpeg2enc_pulldown_bff_352x480.m2v", 352, 480, 30000.0 / 1001, 8, 2},
    {"m2v_pulldown32_patched_bff_first.m2v", 176, 128, 30000.0 / 1001, 24, 7},
    {"m2v_progseq_rff_frame_repeat.m2v", 176, 144, 60000.0 / 1001, 12, 6},
    {"m2v_lowdelay.m2v", 176, 144, 25, 12, 0},
    {"m2v_721x480.m2v", 721, 480, 30000.0 / 1001, 3, 0},
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FixtureCase. Without it a failure would print the struct as raw bytes.
void PrintTo(const FixtureCase& fixture, std::ostream* out) { *out << fixture.file; }

DecoderConfig ConfigFor(const FixtureCase& fixture) {
    return MakeConfig(fixture.width, fixture.height, fixture.frameRate);
}

size_t CountRepeats(const std::vector<Picture>& pictures) {
    return size_t(std::count_if(pictures.begin(), pictures.end(),
                                [](const Picture& p) { return p.repeat; }));
}

// The bytes before the first GOP header or picture: the sequence header and
// its extensions.
std::vector<uint8_t> SequenceHeaderOf(const std::vector<uint8_t>& bytes) {
    for (const StartCodeAt& code : StartCodes(bytes)) {
        // 0xB8 starts a GOP header and 0x00 a picture. A match within the first four bytes is
        // passed over, so a result that is not empty holds at least the length of one start code.
        if (code.offset >= 4 && (code.code == 0xB8 || code.code == 0x00)) {
            return {bytes.begin(), bytes.begin() + code.offset};
        }
    }
    // Neither code was found. The caller notices through its check on the size of the sequence it
    // builds.
    return {};
}

// Display index of the picture in each one-picture sample, from the
// temporal_reference of its picture header and the GOPs before it.
std::vector<int64_t> DisplayIndices(const std::vector<Sample>& samples) {
    std::vector<int64_t> indices;
    // temporal_reference starts again from zero at each GOP header, so this holds the display
    // index that zero stands for in the current GOP.
    int64_t gopBase = 0;
    int64_t next = 0;  // one past the highest index so far
    for (const Sample& sample : samples) {
        const std::vector<uint8_t>& b = sample.bytes;
        // The bound keeps both bytes after the start code readable. A sample without a complete
        // picture header adds no index, which would shift the later ones; the caller compares the
        // two sizes to catch that.
        for (size_t i = 0; i + 5 < b.size(); ++i) {
            if (b[i] != 0 || b[i + 1] != 0 || b[i + 2] != 1) continue;
            // With coded references 0, 3, 1, 2 in the first GOP, next is 4 when the second GOP
            // header comes, so that GOP's reference 0 becomes index 4.
            if (b[i + 3] == 0xB8) gopBase = next;
            if (b[i + 3] == 0x00) {
                // The field has ten bits: eight in the byte after the start code and the top two
                // of the next. Bytes 0x00 and 0x80 give 2; 0x01 and 0x40 give 5.
                const int temporalReference = (b[i + 4] << 2) | (b[i + 5] >> 6);
                indices.push_back(gopBase + temporalReference);
                // Coded order is not display order, so a B picture with a lower index must not
                // pull this back.
                next = std::max(next, indices.back() + 1);
                // One index for each sample, so scanning stops at its first picture.
                break;
            }
        }
    }
    return indices;
}

// The second parameter is the sample size in bytes, where 0 means the whole stream in one sample.
class FixtureTest : public testing::TestWithParam<std::tuple<FixtureCase, size_t>> {
protected:
    void SetUp() override { PrepareLibmpeg2(); }
};

// Every sample split gives libmpeg2's own pictures, in display order, each
// repeated where its top field is to be shown again.
TEST_P(FixtureTest, ReturnsLibmpeg2sPicturesInAnySampleSize) {
    const auto& [fixture, sampleSize] = GetParam();
    const std::vector<uint8_t> bytes = WithSequenceEnd(Fixture(fixture.file));
    const std::vector<Picture> expected = DecodeWithLibmpeg2(bytes);
    // The reference is checked against the table first, so that a wrong row or a change in
    // libmpeg2's output is not mistaken for a fault of the decoder.
    ASSERT_EQ(expected.size(), fixture.pictures + fixture.repeats);
    ASSERT_EQ(CountRepeats(expected), fixture.repeats);

    const std::vector<Picture> actual =
        DecodeSamples(ConfigFor(fixture), Split(bytes, sampleSize ? sampleSize : bytes.size()));
    ExpectSamePictures(actual, expected);
    // Durations are in units of 100 ns: 25 frames a second gives 400000.
    const int64_t duration = FrameDurationFromRate(fixture.frameRate);
    for (const Picture& picture : actual) {
        // No sample was given a time code here, so the pictures have no time, yet each still
        // carries its duration.
        EXPECT_EQ(picture.time, kNoTime);
        EXPECT_EQ(picture.duration, duration);
    }
}

// Each of the 16 rows runs at four sample sizes, 64 tests in all. Size 1 puts a sample boundary
// inside every start code and header.
INSTANTIATE_TEST_SUITE_P(
    Streams, FixtureTest,
    testing::Combine(testing::ValuesIn(kFixtures), testing::Values(0, 1, 188, 4096)),
    [](const testing::TestParamInfo<FixtureTest::ParamType>& info) {
        // gtest takes only letters, digits and underscores in a name, so the extension is cut off:
        // mpeg2_ipb_176x144.m2v at 188 becomes mpeg2_ipb_176x144_188. Two files differing only
        // after the first dot would get the same name, which gtest rejects.
        std::string name = std::get<0>(info.param).file;
        name = name.substr(0, name.find('.'));
        const size_t size = std::get<1>(info.param);
        return name + "_" + (size ? std::to_string(size) : std::string("whole"));
    });

class MpegDecoderTest : public testing::Test {
protected:
    void SetUp() override { PrepareLibmpeg2(); }
};

TEST_F(MpegDecoderTest, SplitAtEveryBytePositionGivesTheSamePictures) {
    const std::vector<uint8_t> bytes = WithSequenceEnd(Fixture("tiny_ipb_64x48.m2v"));
    const std::vector<Picture> expected = DecodeWithLibmpeg2(bytes);
    ASSERT_EQ(expected.size(), 6u);
    const DecoderConfig config = MakeConfig(64, 48, 25);
    // Starts at 1 and stops short of the size, so neither sample is empty.
    for (size_t cut = 1; cut < bytes.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        const std::vector<Sample> samples{{{bytes.begin(), bytes.begin() + cut}, -1},
                                          {{bytes.begin() + cut, bytes.end()}, -1}};
        ExpectSamePictures(DecodeSamples(config, samples), expected);
        // A fatal assertion in the helper returns only from the helper. Leaving here stops one
        // fault from being reported again at each later cut.
        if (HasFatalFailure()) return;
    }
}

TEST_F(MpegDecoderTest, NothingBeforeInputAndAfterItIsConsumed) {
    MpegDecoder decoder(MakeConfig(176, 144, 25));
    EXPECT_EQ(decoder.GetNextFrame(), nullptr);
    const std::vector<uint8_t> bytes = Fixture("mpeg2_ipb_176x144.m2v");
    decoder.AddData(bytes.data(), int32_t(bytes.size()), -1);
    std::vector<Picture> pictures;
    Drain(decoder, &pictures);
    EXPECT_EQ(pictures.size(), 22u);  // the last P and the B before it are held back
    EXPECT_EQ(decoder.GetNextFrame(), nullptr);
    // Nothing but the four-byte end code, which is enough to release the two pictures still held.
    const std::vector<uint8_t> end = WithSequenceEnd({});
    decoder.AddData(end.data(), 4, -1);
    Drain(decoder, &pictures);
    // Drain appends to the same vector, so this is the total: 22 from before and 2 more.
    EXPECT_EQ(pictures.size(), 24u);
}

// An I picture is shown only once the next reference picture is decoded.
TEST_F(MpegDecoderTest, FirstPictureComesWithTheNextReferencePicture) {
    const std::vector<Sample> samples = SplitPictures(Fixture("mpeg2_ip_176x144.m2v"));
    ASSERT_EQ(samples.size(), 10u);
    MpegDecoder decoder(MakeConfig(176, 144, 25));
    decoder.AddData(samples[0].bytes.data(), int32_t(samples[0].bytes.size()), -1);
    EXPECT_EQ(decoder.GetNextFrame(), nullptr);
    decoder.AddData(samples[1].bytes.data(), int32_t(samples[1].bytes.size()), -1);
    // The P picture's slices are parsed only when the picture after it starts.
    EXPECT_EQ(decoder.GetNextFrame(), nullptr);
    decoder.AddData(samples[2].bytes.data(), 4, -1);
    const DecodedFrame* frame = decoder.GetNextFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->keyFrame, 1);
    // The P picture is now the one held back, until another reference picture follows.
    EXPECT_EQ(decoder.GetNextFrame(), nullptr);
}

TEST_F(MpegDecoderTest, RecordHoldsTheConfiguredSizeUntilTheStreamsSize) {
    struct Case {
        const char* file;
        int width, height, widthU;
    };
    // The odd width shows the rounding of chroma: half of 721 is rounded up to 361.
    for (const Case& c : {Case{"mpeg2_ipb_360x240.m2v", 360, 240, 180},
                          Case{"m2v_721x480.m2v", 721, 480, 361}}) {
        SCOPED_TRACE(c.file);
        // A size that matches neither stream, so the sizes checked below can only have come from
        // the stream.
        MpegDecoder decoder(MakeConfig(99, 77, 25));
        const DecodedFrame* frame = decoder.GetNextFrame();
        EXPECT_EQ(frame, nullptr);
        const std::vector<uint8_t> bytes = WithSequenceEnd(Fixture(c.file));
        decoder.AddData(bytes.data(), int32_t(bytes.size()), -1);
        frame = decoder.GetNextFrame();
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->fixed0, 2);
        EXPECT_EQ(frame->fixed1, 1);
        EXPECT_EQ(frame->fixed2, 2);
        EXPECT_EQ(frame->fixed3, 0);
        EXPECT_EQ(frame->width, c.width);
        EXPECT_EQ(frame->height, c.height);
        EXPECT_EQ(frame->widthY, c.width);
        EXPECT_EQ(frame->widthU, c.widthU);
        EXPECT_EQ(frame->widthV, c.widthU);
        EXPECT_EQ(frame->presentationTimeCopy, frame->presentationTime);
        // The pointer does not change between pictures, so what a host needs from one picture has
        // to be taken before it asks for the next.
        const DecodedFrame* next = decoder.GetNextFrame();
        EXPECT_EQ(next, frame);  // every picture in the same record
    }
}

TEST_F(MpegDecoderTest, NewRecordCarriesTheConfigurationAndZeroedHostBytes) {
    MpegDecoder decoder(MakeConfig(721, 480, 25));
    const std::vector<uint8_t> bytes = WithSequenceEnd(Fixture("m2v_721x480.m2v"));
    decoder.AddData(bytes.data(), int32_t(bytes.size()), -1);
    const DecodedFrame* frame = decoder.GetNextFrame();
    ASSERT_NE(frame, nullptr);
    // Read after a picture was delivered, so filling in the record must leave these bytes at zero
    // too.
    for (uint8_t byte : frame->unused48) EXPECT_EQ(byte, 0);
    for (uint8_t byte : frame->unused76) EXPECT_EQ(byte, 0);
}

TEST_F(MpegDecoderTest, WorkBufferGrowsInStepsToTakeEverythingHeldAtOnce) {
    // Enough whole streams to exceed the initial buffer plus one step.
    const std::vector<uint8_t> one = Fixture("mpeg2_ipb_176x144.m2v");
    std::vector<uint8_t> bytes;
    // More than three steps past the initial size, so the buffer has to grow by at least four.
    while (bytes.size() <= size_t(DecoderInput::kInitialWorkCapacity) + 3 * 10240) {
        bytes.insert(bytes.end(), one.begin(), one.end());
    }
    bytes = WithSequenceEnd(bytes);
    MpegDecoder decoder(MakeConfig(176, 144, 25));
    EXPECT_EQ(decoder.WorkCapacity(), DecoderInput::kInitialWorkCapacity);
    decoder.AddData(bytes.data(), int32_t(bytes.size()), -1);
    std::vector<Picture> pictures;
    Drain(decoder, &pictures);
    const int32_t grown = decoder.WorkCapacity();
    EXPECT_GE(grown, int32_t(bytes.size()));
    // Together with the bound above and the remainder below, this allows one value only: the
    // fewest steps of 10240 that hold everything. For input 100 bytes beyond three steps that is
    // four steps, leaving 10140 bytes spare.
    EXPECT_LT(grown, int32_t(bytes.size()) + 10240);
    EXPECT_EQ((grown - DecoderInput::kInitialWorkCapacity) % 10240, 0);
    ExpectSamePictures(pictures, DecodeWithLibmpeg2(bytes));
}

// Samples that each hold one picture with that picture's own time, as a
// demuxer delivers them: the times arrive in coded order, the pictures
// leave in display order, one frame apart.
TEST_F(MpegDecoderTest, PictureTimesInCodedOrderComeOutOneFrameApart) {
    const std::vector<uint8_t> bytes = WithSequenceEnd(Fixture("mpeg2_ipb_176x144.m2v"));
    std::vector<Sample> samples = SplitPictures(bytes);
    ASSERT_EQ(samples.size(), 24u);
    // D is one frame at 25 frames a second. T0 is not zero, so a time counted from zero instead of
    // from the samples would show.
    constexpr int64_t D = 400000, T0 = 50000000;
    const std::vector<int64_t> display = DisplayIndices(samples);
    ASSERT_EQ(display.size(), samples.size());
    bool outOfOrder = false;
    for (size_t i = 0; i < samples.size(); ++i) {
        // The picture's time follows its place on screen, not its place in the stream: display
        // index 3 gets 50000000 + 3 * 400000 = 51200000.
        samples[i].timeCode = T0 + display[i] * D;
        outOfOrder |= display[i] != int64_t(i);
    }
    // Were coded and display order the same, the test would pass without any reordering of times.
    ASSERT_TRUE(outOfOrder);
    const std::vector<Picture> pictures = DecodeSamples(MakeConfig(176, 144, 25), samples);
    ASSERT_EQ(pictures.size(), 24u);
    for (size_t i = 0; i < pictures.size(); ++i) {
        EXPECT_EQ(pictures[i].time, T0 + int64_t(i) * D) << i;
    }
}

TEST_F(MpegDecoderTest, OneTimeCodeThenInterpolation) {
    const std::vector<uint8_t> bytes = WithSequenceEnd(Fixture("mpeg2_ipb_176x144.m2v"));
    std::vector<Sample> samples = Split(bytes, 2000);
    // Only the first sample has a time; the times of all later pictures must be counted on from it
    // by frame durations.
    samples[0].timeCode = 0;  // zero is a time like any other
    const std::vector<Picture> pictures = DecodeSamples(MakeConfig(176, 144, 25), samples);
    ASSERT_EQ(pictures.size(), 24u);
    for (size_t i = 0; i < pictures.size(); ++i) EXPECT_EQ(pictures[i].time, int64_t(i) * 400000);
}

TEST_F(MpegDecoderTest, RepeatComesOneFrameLaterAndTimesContinueFromIt) {
    const std::vector<uint8_t> bytes = WithSequenceEnd(Fixture("mpeg2enc_pulldown_tff_352x480.m2v"));
    std::vector<Sample> samples = Split(bytes, bytes.size());
    samples[0].timeCode = 1000;
    const std::vector<Picture> pictures =
        DecodeSamples(MakeConfig(352, 480, 30000.0 / 1001), samples);
    ASSERT_EQ(pictures.size(), 9u);
    // 10000000 * 1001 / 30000 is 333666.67, with the fraction dropped. The third output is
    // therefore due at 1000 + 2 * 333666 = 668332.
    const int64_t D = 333666;
    for (size_t i = 0; i < pictures.size(); ++i) {
        EXPECT_EQ(pictures[i].time, 1000 + int64_t(i) * D) << i;
        EXPECT_EQ(pictures[i].duration, D);
        // A repeat is a second output of the picture just before it, so it cannot be the first
        // entry and i - 1 is in range.
        if (pictures[i].repeat) {
            EXPECT_EQ(pictures[i].md5, pictures[i - 1].md5);
            EXPECT_EQ(pictures[i].keyFrame, pictures[i - 1].keyFrame);
        }
    }
}

TEST_F(MpegDecoderTest, ResetDropsAPendingRepeatAndRestartsTiming) {
    const std::vector<uint8_t> bytes = WithSequenceEnd(Fixture("mpeg2enc_pulldown_tff_352x480.m2v"));
    MpegDecoder decoder(MakeConfig(352, 480, 30000.0 / 1001));
    decoder.AddData(bytes.data(), int32_t(bytes.size()), 5000);
    const DecodedFrame* frame = nullptr;
    // Stops at the first frame whose repeat is still to come, so that the reset falls between the
    // two outputs. Running out of frames instead leaves null, which the assertion below catches.
    while ((frame = decoder.GetNextFrame()) != nullptr && !decoder.RepeatPending()) {
    }
    ASSERT_NE(frame, nullptr);
    const std::string repeated = ReadRecord(*frame).md5;
    decoder.Reset();
    EXPECT_FALSE(decoder.RepeatPending());
    EXPECT_EQ(decoder.Stream().GetSize(), 0);
    EXPECT_TRUE(decoder.Stream().TimeCodes().empty());
    // The record is left as it was.
    EXPECT_EQ(ReadRecord(*frame).md5, repeated);
    EXPECT_EQ(decoder.GetNextFrame(), nullptr);

    // Decoding goes on from the next picture, timed from scratch.
    const std::vector<Sample> pictures = SplitPictures(bytes);
    // Skips the first four of the eight coded pictures. They go to the same decoder, not a new
    // one, so what Reset leaves behind is tested as well.
    std::vector<Sample> rest(pictures.begin() + 4, pictures.end());
    rest[0].timeCode = 777;
    const std::vector<Picture> after = DecodeSamples(decoder, rest);
    ASSERT_FALSE(after.empty());
    // Timing carried over the reset would count on from the 5000 given earlier.
    EXPECT_EQ(after[0].time, 777);
}

TEST_F(MpegDecoderTest, UnusableConfiguredRateFallsBackToTheStreamsRate) {
    const std::vector<uint8_t> bytes = WithSequenceEnd(Fixture("mpeg2_ipb_176x144.m2v"));
    // Zero, negative and not-a-number rates are the unusable ones; the stream's own rate is 25.
    for (double rate : {0.0, -1.0, std::nan("")}) {
        std::vector<Sample> samples = Split(bytes, bytes.size());
        samples[0].timeCode = 100;
        const std::vector<Picture> pictures = DecodeSamples(MakeConfig(176, 144, rate), samples);
        ASSERT_EQ(pictures.size(), 24u);
        EXPECT_EQ(pictures[1].duration, 400000);
        // The second picture is checked because its time is interpolated: 100 + 400000 shows that
        // the fallback rate drives the times as well as the durations.
        EXPECT_EQ(pictures[1].time, 400100);
    }
    // A valid rate is used as given, even where the stream says otherwise.
    const std::vector<Picture> pictures =
        DecodeSamples(MakeConfig(176, 144, 50), Split(bytes, bytes.size()));
    EXPECT_EQ(pictures[0].duration, 200000);
}

// A sequence with no picture of its own shows nothing at its end; its
// bytes count toward the next picture.
TEST_F(MpegDecoderTest, SequenceThatEndsBeforeAnyPictureShowsNothing) {
    const std::vector<uint8_t> stream = WithSequenceEnd(Fixture("mpeg2_ipb_176x144.m2v"));
    const std::vector<uint8_t> emptySequence = WithSequenceEnd(SequenceHeaderOf(stream));
    // The end code takes four bytes, so this demands more than eight bytes of header and fails if
    // none was found.
    ASSERT_GT(emptySequence.size(), 12u);
    const std::vector<Picture> expected = DecodeWithLibmpeg2(stream);
    ASSERT_EQ(expected.size(), 24u);
    // An empty sequence first, and one after a sequence that showed pictures.
    for (const size_t streamsBefore : {0, 1}) {
        SCOPED_TRACE(streamsBefore);
        std::vector<uint8_t> bytes;
        if (streamsBefore) bytes = stream;
        bytes.insert(bytes.end(), emptySequence.begin(), emptySequence.end());
        bytes.insert(bytes.end(), stream.begin(), stream.end());
        std::vector<Sample> samples = Split(bytes, bytes.size());
        samples[0].timeCode = 1234;
        const std::vector<Picture> actual = DecodeSamples(MakeConfig(176, 144, 25), samples);
        // 24 pictures without a stream in front and 48 with one; the empty sequence adds none.
        ASSERT_EQ(actual.size(), 24 * (streamsBefore + 1));
        // Only the last 24 are compared, those of the stream that follows the empty sequence.
        ExpectSamePictures({actual.end() - 24, actual.end()}, expected);
        // In the first round the time code arrives on the bytes of the empty sequence, and must
        // still reach the first picture shown after it.
        EXPECT_EQ(actual[0].time, 1234);
    }
}

// libmpeg2 never clears its frame buffers; a stream that starts with a P
// picture is predicted from them, so they must not hold old heap contents.
TEST_F(MpegDecoderTest, PicturesPredictedFromMissingReferencesAreDeterministic) {
    const std::vector<uint8_t> stream = WithSequenceEnd(Fixture("mpeg2_ip_176x144.m2v"));
    const std::vector<Sample> pictures = SplitPictures(stream);
    // The sequence header, then the P pictures only.
    std::vector<uint8_t> bytes = SequenceHeaderOf(stream);
    for (size_t i = 1; i < pictures.size(); ++i) {
        bytes.insert(bytes.end(), pictures[i].bytes.begin(), pictures[i].bytes.end());
    }
    std::vector<std::string> first;
    for (int run = 0; run < 2; ++run) {
        // Leave garbage on the heap where the frame buffers may land.
        for (int k = 0; k < 8; ++k) {
            // Sizes run from 38016 to 38464 bytes, around that of a 4:2:0 picture of this size.
            // The fill is 0xA5 in the first run and 0xA6 in the second, so old heap contents
            // showing through would change the checksums.
            std::vector<uint8_t> garbage(176 * 144 * 3 / 2 + k * 64, uint8_t(0xA5 + run));
            // Tells the compiler that the memory is read, so it cannot drop the fill as a dead
            // store.
            asm volatile("" : : "r"(garbage.data()) : "memory");
        }
        const std::vector<Picture> out =
            DecodeSamples(MakeConfig(176, 144, 25), Split(bytes, bytes.size()));
        ASSERT_EQ(out.size(), 9u);
        std::vector<std::string> md5s;
        for (const Picture& p : out) md5s.push_back(p.md5);
        // The first run sets the reference for the second. There is no outside reference here; the
        // pictures only have to be the same each time.
        if (run == 0) first = md5s;
        else EXPECT_EQ(md5s, first);
    }
}

}  // namespace
