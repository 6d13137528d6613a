// A host resets (seeks) just as a sequence header of another picture size or
// chroma format has been parsed: libmpeg2 has taken on the new geometry but
// switches its sequence and frame buffers only on the parse after. The
// pictures after the reset come out whole, exactly as libmpeg2 gives the new
// sequence, with every access inside the frame buffers (the sanitizer tree
// decodes with libmpeg2's C routines, where every access is checked).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decoder/libmpeg2.h"
#include "decoder/mpeg_decoder.h"
#include "tests/support/pictures.h"
#include "tests/support/push_decoder.h"
#include "tests/support/start_codes.h"
#include "tests/support/stream_files.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Where the stream's first GOP header begins: the bytes before it are the
// sequence header and its extensions.
size_t FirstGop(const Bytes& stream) {
    for (const StartCodeAt& code : StartCodes(stream)) {
        if (code.code == 0xB8) return code.offset;
    }
    ADD_FAILURE() << "no GOP header";
    return 0;
}

Bytes Part(const Bytes& bytes, size_t from, size_t to) { return Bytes(bytes.begin() + from, bytes.begin() + to); }

void Push(MpegDecoder& decoder, const Bytes& bytes) { decoder.AddData(bytes.data(), int32_t(bytes.size()), -1); }

struct SizeChange {
    const char* name;
    const char* before;  // the stream decoded first
    const char* after;   // its sequence header comes next, then the reset
    // After the reset: the rest of `after` from its first GOP on, or (a bare
    // header) the stream `before` again from its first GOP on.
    bool bareHeader;
    // 4:2:0 pictures under a 4:2:2 header are damaged pictures: what libmpeg2
    // draws of them also depends on what it parsed before the header.
    Compared compared = kWithoutTimes;
};

const SizeChange kSizeChanges[] = {
    {"larger", "tiny_ipb_64x48.m2v", "mpeg2_ipb_176x144.m2v", false},
    {"smaller", "mpeg2_ipb_176x144.m2v", "tiny_ipb_64x48.m2v", false},
    {"to 4:2:2", "mpeg2_ipb_176x144.m2v", "mpeg2_interlaced_422_176x144.m2v", false},
    {"to 4:2:0", "mpeg2_interlaced_422_176x144.m2v", "mpeg2_ipb_176x144.m2v", false},
    {"larger interlaced", "mpeg2_interlaced_422_176x144.m2v", "mpeg2_ipb_360x240.m2v", false},
    {"bare larger header, then the old stream", "tiny_ipb_64x48.m2v", "mpeg2_ipb_176x144.m2v", true},
    {"bare 4:2:2 header, then the old stream", "mpeg2_ipb_176x144.m2v", "mpeg2_interlaced_422_176x144.m2v",
     true, kNeitherTimesNorPixels},
};

class ResetInSizeChange : public testing::TestWithParam<int> {
protected:
    void SetUp() override { PrepareLibmpeg2(); }
};

TEST_P(ResetInSizeChange, PicturesAfterTheResetAreTheNewSequences) {
    const BandSetting bands{GetParam()};
    for (const SizeChange& change : kSizeChanges) {
        SCOPED_TRACE(change.name);
        const Bytes before = Fixture(change.before);
        const Bytes after = Fixture(change.after);
        const Bytes header = Part(after, 0, FirstGop(after));
        // The GOP start code after the header completes it for libmpeg2.
        const Bytes headerAndGopCode = Part(after, 0, FirstGop(after) + 4);
        const Bytes rest = change.bareHeader ? Part(before, FirstGop(before), before.size())
                                             : Part(after, FirstGop(after), after.size());
        Bytes expectedStream = header;
        expectedStream.insert(expectedStream.end(), rest.begin(), rest.end());
        const std::vector<Picture> expected = DecodeWithLibmpeg2(WithSequenceEnd(expectedStream));

        MpegDecoder decoder(MakeConfig(0, 0, 25), bands);
        std::vector<Picture> pictures;
        Push(decoder, before);
        Drain(decoder, &pictures);
        Push(decoder, headerAndGopCode);
        // The header's start code completes the last coded picture; the
        // header itself, of another size, ends the old sequence and releases
        // its last reference picture. Then the host seeks.
        const std::vector<Picture> old = DecodeWithLibmpeg2(WithSequenceEnd(before));
        ASSERT_TRUE(Pull(decoder, &pictures));
        ASSERT_TRUE(Pull(decoder, &pictures));
        EXPECT_EQ(pictures.size(), old.size());
        EXPECT_EQ(pictures.back().md5, old.back().md5);
        decoder.Reset();

        pictures.clear();
        Push(decoder, WithSequenceEnd(rest));
        Drain(decoder, &pictures);
        ExpectSamePictures(pictures, expected, change.compared);
    }
}

// The new sequence is one whose frame buffers are not allocated (beyond the
// cap): it is skipped, and the stream after it decodes as on its own.
TEST_P(ResetInSizeChange, ASkippedSequenceStaysSkipped) {
    const BandSetting bands{GetParam()};
    const Bytes before = Fixture("tiny_ipb_64x48.m2v");
    const Bytes huge = WithSequenceSize(Fixture("mpeg2_ipb_176x144.m2v"), 16383, 16383);
    const std::vector<Picture> expected = DecodeWithLibmpeg2(WithSequenceEnd(before));

    MpegDecoder decoder(MakeConfig(0, 0, 25), bands);
    std::vector<Picture> pictures;
    Push(decoder, before);
    Drain(decoder, &pictures);
    Push(decoder, Part(huge, 0, FirstGop(huge) + 4));
    ASSERT_TRUE(Pull(decoder, &pictures));
    ASSERT_TRUE(Pull(decoder, &pictures));
    decoder.Reset();

    pictures.clear();
    Push(decoder, Part(huge, FirstGop(huge), huge.size()));
    Drain(decoder, &pictures);
    EXPECT_TRUE(pictures.empty());
    Push(decoder, WithSequenceEnd(before));
    Drain(decoder, &pictures);
    ExpectSamePictures(pictures, expected);
}

INSTANTIATE_TEST_SUITE_P(Bands, ResetInSizeChange, testing::Values(1, 4),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::to_string(info.param) + "Bands";
                         });

}  // namespace
