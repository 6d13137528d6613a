// What the decoders are handed of the bytes held: with whole runs of slices,
// up to the end of the last code that ends a run, with the start codes in
// those bytes found as they were pushed, also across samples; the rest of
// what was handed, for decoders handed it again; and the time codes of the
// bytes each picture parsed.
#include <gtest/gtest.h>

#include <vector>

#include "decoder/decoder_input.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Positions = std::vector<int64_t>;

// A picture header, two slices and the next picture's code, cut within that
// code.
const Bytes kFirst = {0, 0, 1, 0x00, 7, 7, 0, 0, 1, 0x01, 7, 7, 7, 0, 0, 1, 0x02, 7, 0, 0};
const Bytes kSecond = {1, 0x00, 7, 0, 0, 1, 0x05, 7};

void Push(DecoderInput& input, const Bytes& bytes, int64_t timeCode = -1) {
    input.Push(bytes.data(), int32_t(bytes.size()), timeCode);
}

Positions Codes(const InputSpan& span) { return Positions(span.codes, span.codes + span.codeCount); }

struct SliceRunInput : DecoderInput {
    SliceRunInput() { SetHandover(Handover::kWholeSliceRuns); }
};

TEST(DecoderInput, HandsOverUpToTheEndOfARunOfSlices) {
    SliceRunInput input;
    Push(input, kFirst);
    EXPECT_EQ(input.Handable(), 4);
    Push(input, kSecond);
    EXPECT_EQ(input.Handable(), 22);

    const InputSpan span = input.Hand(22);
    EXPECT_EQ(span.size, 22);
    EXPECT_EQ(span.position, 0);
    EXPECT_EQ(Codes(span), (Positions{0, 6, 13, 18}));
    EXPECT_EQ(span.Code(2), 0x02);
    EXPECT_EQ(input.Handable(), 0);
    EXPECT_EQ(input.Stream().GetSize(), 6);
}

// A start code cut by the end of the bytes handed over is in neither their
// codes nor the next bytes'.
TEST(DecoderInput, DropsACodeCutByAHandover) {
    SliceRunInput input;
    Push(input, kFirst);
    Push(input, kSecond);
    EXPECT_EQ(Codes(input.Hand(15)), (Positions{0, 6}));
    EXPECT_EQ(input.Handable(), 7);
    const InputSpan next = input.Hand(7);
    EXPECT_EQ(next.position, 15);
    EXPECT_EQ(Codes(next), (Positions{18}));
}

// The rest of the last span keeps its codes, also after more bytes came.
TEST(DecoderInput, GivesTheRestOfTheLastSpanWithItsCodes) {
    SliceRunInput input;
    Push(input, kFirst);
    Push(input, kSecond);
    const InputSpan span = input.Hand(22);
    Push(input, kFirst);
    const InputSpan rest = input.Rest(10);
    EXPECT_EQ(rest.position, 12);
    EXPECT_EQ(rest.bytes, span.bytes + 12);
    EXPECT_EQ(Codes(rest), (Positions{13, 18}));
    EXPECT_EQ(input.Rest(0).codeCount, 0u);
}

// The slices held back when the decoders last asked for data become
// handable; those pushed after are not.
TEST(DecoderInput, ReleasesWhatWasHeldBackWhenDry) {
    SliceRunInput input;
    EXPECT_EQ(input.ReleaseHeldBack(), 0);
    Push(input, Bytes(kFirst.begin(), kFirst.begin() + 17));
    input.Hand(input.Handable());
    input.NoteDry();
    Push(input, Bytes(kFirst.begin() + 17, kFirst.end()));
    EXPECT_EQ(input.Handable(), 0);
    EXPECT_EQ(input.ReleaseHeldBack(), 13);
    EXPECT_EQ(input.Handable(), 13);
    input.Drop();
    EXPECT_EQ(input.ReleaseHeldBack(), 0);
}

TEST(DecoderInput, AnyBytesAreEveryByteHeldWithNoCodes) {
    DecoderInput input;
    Push(input, kFirst);
    EXPECT_EQ(input.Handable(), int32_t(kFirst.size()));
    EXPECT_EQ(input.Hand(20).codeCount, 0u);
    input.NoteDry();
    EXPECT_EQ(input.ReleaseHeldBack(), 0);
}

// Bytes pushed before the change to whole runs of slices were not looked
// at: they may all be handed over, and a start code they began is found
// where it ends.
TEST(DecoderInput, AtAChangeToSliceRunsHandsWhatCameBefore) {
    DecoderInput input;
    Push(input, {7, 0, 0});
    input.Hand(3);
    Push(input, {1, 0x01, 7, 0});
    input.SetHandover(Handover::kWholeSliceRuns);
    EXPECT_EQ(input.Handable(), 4);
    Push(input, {0, 1, 0xB7});
    EXPECT_EQ(input.Handable(), 7);
    const InputSpan span = input.Hand(7);
    EXPECT_EQ(Codes(span), (Positions{6}));
    EXPECT_EQ(span.Code(0), 0xB7);
}

// A picture is charged with the bytes parsed since the one before: those
// handed over but for what is left.
TEST(DecoderInput, ChargesEachPictureWithTheBytesParsedSinceTheLast) {
    DecoderInput input;
    Push(input, Bytes(10, 7), 100);
    Push(input, Bytes(10, 7), 200);
    input.Hand(20);
    EXPECT_EQ(input.TakeTimeCode(12), 100);  // 8 bytes
    EXPECT_EQ(input.TakeTimeCode(0), 200);   // the other 12
    EXPECT_TRUE(input.Stream().TimeCodes().empty());
}

}  // namespace
