// What band decoders are handed of the bytes held: up to the end of the last
// code that ends a run of slices, with the start codes in those bytes found
// as they were pushed, also across samples.
#include <gtest/gtest.h>

#include <vector>

#include "decoder/bands/band_input.h"
#include "decoder/buffer_stream.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Offsets = std::vector<uint32_t>;

// A picture header, two slices and the next picture's code, cut within that
// code.
const Bytes kFirst = {0, 0, 1, 0x00, 7, 7, 0, 0, 1, 0x01, 7, 7, 7, 0, 0, 1, 0x02, 7, 0, 0};
const Bytes kSecond = {1, 0x00, 7, 0, 0, 1, 0x05, 7};

void Write(BandInput& input, BufferStream& stream, const Bytes& bytes) {
    input.Write(stream, bytes.data(), int32_t(bytes.size()));
}

TEST(BandInput, HandsOverUpToTheEndOfARunOfSlices) {
    BufferStream stream;
    BandInput input(true);
    Write(input, stream, kFirst);
    EXPECT_EQ(input.Handable(stream), 4);
    Write(input, stream, kSecond);
    EXPECT_EQ(input.Handable(stream), 22);

    Bytes to(64);
    EXPECT_EQ(input.Read(stream, 22, to.data()), 22);
    EXPECT_EQ(input.HandedStartCodes(), (Offsets{0, 6, 13, 18}));
    EXPECT_EQ(input.Handable(stream), 0);
    EXPECT_EQ(stream.GetSize(), 6);
}

// A start code cut by the end of the bytes read is in neither their codes nor
// the next bytes'.
TEST(BandInput, DropsACodeCutByARead) {
    BufferStream stream;
    BandInput input(true);
    Write(input, stream, kFirst);
    Write(input, stream, kSecond);
    Bytes to(64);
    EXPECT_EQ(input.Read(stream, 15, to.data()), 15);
    EXPECT_EQ(input.HandedStartCodes(), (Offsets{0, 6}));
    EXPECT_EQ(input.Handable(stream), 7);
    EXPECT_EQ(input.Read(stream, 7, to.data()), 7);
    EXPECT_EQ(input.HandedStartCodes(), (Offsets{3}));
}

// The slices held back when the decoders last asked for data become
// handable; those pushed after are not.
TEST(BandInput, ReleasesWhatWasHeldBackWhenDry) {
    BufferStream stream;
    BandInput input(true);
    EXPECT_FALSE(input.ReleaseHeldBack());
    Write(input, stream, Bytes(kFirst.begin(), kFirst.begin() + 17));
    Bytes to(64);
    input.Read(stream, input.Handable(stream), to.data());
    input.NoteDry(stream);
    Write(input, stream, Bytes(kFirst.begin() + 17, kFirst.end()));
    EXPECT_EQ(input.Handable(stream), 0);
    EXPECT_TRUE(input.ReleaseHeldBack());
    EXPECT_EQ(input.Handable(stream), 13);
    input.Reset();
    EXPECT_FALSE(input.ReleaseHeldBack());
}

TEST(BandInput, OneDecoderIsHandedEveryByte) {
    BufferStream stream;
    BandInput input(false);
    Write(input, stream, kFirst);
    EXPECT_EQ(input.Handable(stream), int32_t(kFirst.size()));
    Bytes to(64);
    EXPECT_EQ(input.Read(stream, 20, to.data()), 20);
    EXPECT_TRUE(input.HandedStartCodes().empty());
    input.NoteDry(stream);
    EXPECT_FALSE(input.ReleaseHeldBack());
}

}  // namespace
