// Damaged, hostile and oddly sequenced input: every case ends cleanly, and
// where pictures come out they are libmpeg2's own for the same bytes.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "decoder/libmpeg2.h"
#include "decoder/mpeg_decoder.h"
#include "syntax/start_codes.h"
#include "tests/support/memory.h"
#include "tests/support/pictures.h"
#include "tests/support/push_decoder.h"
#include "tests/support/stream_files.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Each test runs the same bytes through `MpegDecoder` and through libmpeg2 itself, and expects the
// same pictures. C++ leaves open which argument of an `ExpectSamePictures` call is evaluated
// first, so `PrepareLibmpeg2` is called in `SetUp`, ahead of both decodes.
class HostileInput : public testing::Test {
protected:
    void SetUp() override { PrepareLibmpeg2(); }
};

Bytes Concatenated(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The configuration stays 176x144 at 25 whatever the stream's own headers say. The 352x288 stream
// and the 4095x4095 one go through here too, so the size of the pictures has to come from the
// stream.
std::vector<Picture> DecodeWhole(const Bytes& bytes, size_t sampleSize = 4096) {
    return DecodeSamples(MakeConfig(176, 144, 25), Split(bytes, sampleSize));
}

TEST_F(HostileInput, StreamTruncatedAtEveryByte) {
    const Bytes stream = Fixture("tiny_ipb_64x48.m2v");
    // The bound is inclusive: the first round decodes nothing but the sequence end, the last one
    // the whole stream. The end code is added after the cut, so it may follow half a header or
    // half a slice.
    for (size_t cut = 0; cut <= stream.size(); ++cut) {
        SCOPED_TRACE(cut);
        const Bytes bytes = WithSequenceEnd(Bytes(stream.begin(), stream.begin() + cut));
        ExpectSamePictures(DecodeWhole(bytes, 100), DecodeWithLibmpeg2(bytes));
        // Stops at the first cut that fails; otherwise one fault could be reported again for each
        // of the cuts after it.
        if (HasFailure()) return;
    }
}

TEST_F(HostileInput, LargeStreamTruncatedAtRandomPoints) {
    const Bytes stream = Fixture("demo_352x288.m2v");
    // The seed is fixed and the output of `mt19937` is laid down by the C++ standard, so the same
    // cuts are made on every run. The trace gives the cut to reproduce a failure.
    std::mt19937 random(7);
    for (int i = 0; i < 12; ++i) {
        const size_t cut = random() % stream.size();
        SCOPED_TRACE(cut);
        const Bytes bytes = WithSequenceEnd(Bytes(stream.begin(), stream.begin() + cut));
        ExpectSamePictures(DecodeWhole(bytes), DecodeWithLibmpeg2(bytes));
    }
}

TEST_F(HostileInput, RandomGarbageWithAndWithoutStartCodes) {
    std::mt19937 random(11);
    for (int round = 0; round < 6; ++round) {
        Bytes bytes(300000);
        for (auto& byte : bytes) byte = uint8_t(random());
        // Rounds 0, 2 and 4 stay plain noise, in which a start code turns up only by chance;
        // rounds 1, 3 and 5 get planted ones.
        if (round % 2) {
            // Plenty of start codes of every kind, so the parser enters
            // headers and slices with garbage in them.
            for (size_t i = 0; i + 4 < bytes.size(); i += 50 + random() % 400) {
                bytes[i] = 0, bytes[i + 1] = 0, bytes[i + 2] = 1;
                // At least a third of the codes are sequence headers, which set up the decoder
                // anew with garbage sizes; the others take any byte value. At 50 to 449 bytes
                // apart, the 300,000 bytes hold roughly 1,200 codes.
                bytes[i + 3] = uint8_t(random() % 3 == 0 ? kSequenceHeaderCode : random());
            }
        }
        bytes = WithSequenceEnd(bytes);
        ExpectSamePictures(DecodeWhole(bytes, 1 + random() % 9000), DecodeWithLibmpeg2(bytes));
    }
}

// Garbage spliced into a real stream: the pictures after it still come out.
TEST_F(HostileInput, DamagedStreams) {
    std::vector<Bytes> streams;
    Bytes spliced = Fixture("mpeg2_ipb_176x144.m2v");
    std::mt19937 random(5);
    // Overwrites 64 bytes in every 7,000, keeping the stream's length. The first 2,000 bytes stay
    // as they are, so decoding begins on undamaged data.
    for (size_t i = 2000; i + 64 < spliced.size(); i += 7000) {
        for (size_t k = 0; k < 64; ++k) spliced[i + k] = uint8_t(random());
    }
    streams.push_back(spliced);
    const std::string shared = SharedStreamsDir();
    if (!shared.empty()) streams.push_back(ReadFile(shared + "/real/damaged_cr_stripped.m2v"));
    for (const Bytes& stream : streams) {
        const Bytes bytes = WithSequenceEnd(stream);
        const std::vector<Picture> pictures = DecodeWhole(bytes);
        ExpectSamePictures(pictures, DecodeWithLibmpeg2(bytes));
        // Two empty lists would also compare as equal, so it is checked that pictures came out at
        // all.
        EXPECT_GT(pictures.size(), 0u);
    }
}

TEST_F(HostileInput, ResynchronisesAfterMegabytesWithoutAStartCode) {
    std::mt19937 random(3);
    Bytes noise(1300000);
    // The values run from 2 to 255. Without 0 and 1 no start code can form inside the noise, nor
    // across its border with the stream that follows.
    for (auto& byte : noise) byte = uint8_t(2 + random() % 254);  // never 00 00 01
    const Bytes stream = WithSequenceEnd(Fixture("mpeg2_ipb_176x144.m2v"));
    const std::vector<Picture> expected = DecodeWithLibmpeg2(stream);
    // The noise must add no picture and cost none, so the expected pictures are those of the
    // stream alone. The second size puts noise and stream into one single sample.
    for (size_t sampleSize : {size_t(4096), noise.size() + stream.size()}) {
        ExpectSamePictures(DecodeWhole(Concatenated({noise, stream}), sampleSize), expected);
    }
}

TEST_F(HostileInput, AMillionOneByteSamples) {
    const Bytes one = Fixture("demo_352x288.m2v");
    Bytes bytes;
    while (bytes.size() < 1000000) bytes.insert(bytes.end(), one.begin(), one.end());
    bytes = WithSequenceEnd(bytes);
    MpegDecoder decoder(MakeConfig(352, 288, 25));
    std::vector<Picture> pictures;
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Only the first byte carries a time code; -1 marks the others as having none. Every later
        // picture's time therefore has to be counted on from 1000.
        decoder.AddData(&bytes[i], 1, i == 0 ? 1000 : -1);
        Drain(decoder, &pictures);
    }
    ExpectSamePictures(pictures, DecodeWithLibmpeg2(bytes));
    for (size_t i = 0; i < pictures.size(); ++i) {
        // At 25 pictures a second one picture lasts 400,000 units of 100 ns, so picture 3 is due
        // at 1,201,000. The count must run on over the joins between the copies of the stream.
        ASSERT_EQ(pictures[i].time, 1000 + int64_t(i) * 400000) << i;
    }
}

// 64 MiB in one sample: a stream, 64 MiB of zero stuffing, the stream again.
TEST_F(HostileInput, OneSampleOf64MiB) {
    const Bytes stream = Fixture("mpeg2_ipb_176x144.m2v");
    Bytes bytes = stream;
    // Resizes to the total less one more copy of the stream and the 4 bytes of the sequence end.
    // Adding those two gives exactly 64 MiB, which the assertion below confirms.
    bytes.resize((64 << 20) - stream.size() - 4, 0);
    bytes.insert(bytes.end(), stream.begin(), stream.end());
    bytes = WithSequenceEnd(bytes);
    ASSERT_EQ(bytes.size(), size_t(64) << 20);
    MpegDecoder decoder(MakeConfig(176, 144, 25));
    const std::vector<Picture> pictures = DecodeSamples(decoder, {Sample{bytes, 0}});
    // The fixture has 24 pictures and is in the sample twice. A count of 48 shows that the second
    // copy was found behind the zeros.
    ASSERT_EQ(pictures.size(), 48u);
    EXPECT_GE(decoder.WorkCapacity(), int32_t(bytes.size()));
    ExpectSamePictures(pictures, DecodeWithLibmpeg2(bytes));
}

TEST_F(HostileInput, TenThousandSamplesBeforeTheFirstGetFrame) {
    const Bytes bytes = WithSequenceEnd(Fixture("demo_352x288.m2v"));
    // Rounding up keeps the count at or below 10,000: 250,000 bytes would give samples of 26 bytes
    // and 9,616 of them. A fixture under about 90,000 bytes could fall short of the 9,000 asserted
    // below.
    const size_t sampleSize = bytes.size() / 10000 + 1;
    const std::vector<Sample> samples = Split(bytes, sampleSize);
    ASSERT_GE(samples.size(), 9000u);
    MpegDecoder decoder(MakeConfig(352, 288, 25));
    // Nothing is fetched inside this loop, so all the samples pile up in the decoder before the
    // first picture is asked for.
    for (size_t i = 0; i < samples.size(); ++i) {
        decoder.AddData(samples[i].bytes.data(), int32_t(samples[i].bytes.size()),
                        i == 0 ? 1000 : -1);
    }
    std::vector<Picture> pictures;
    Drain(decoder, &pictures);
    ExpectSamePictures(pictures, DecodeWithLibmpeg2(bytes));
    for (size_t i = 0; i < pictures.size(); ++i) {
        EXPECT_EQ(pictures[i].time, 1000 + int64_t(i) * 400000);
    }
}

// libmpeg2 allocates three frame buffers for a sequence. Up to 1 GiB of
// them the sequence is decoded (memory is taken only where pictures are
// drawn); beyond, the sequence is skipped and decoding goes on with the
// next one.
TEST_F(HostileInput, ExtremePictureSizes) {
    const Bytes stream = WithSequenceEnd(Fixture("tiny_ipb_64x48.m2v"));
    const std::vector<Picture> expected = DecodeWithLibmpeg2(stream);
    struct Case {
        int width, height;
        size_t hugePictures;  // pictures of the huge sequence that come out
    };
    // With 4:2:0 pictures at 1.5 bytes a pixel and sizes rounded up to 16, three buffers of
    // 16384x15008 take about 1.03 GiB, just beyond the limit. Three of 4096x4096 take 72 MiB, so
    // that sequence's 6 pictures come out.
    for (const Case& c : {Case{16383, 16383, 0}, Case{16383, 15000, 0}, Case{4095, 4095, 6}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const Bytes bytes = Concatenated({WithSequenceSize(stream, c.width, c.height), stream});
        const long before = ResidentKiB();
        // The peak is reset after the starting value is read and right before decoding. Otherwise
        // the high mark of an earlier test would be counted as growth here.
        ResetPeakResident();
        const std::vector<Picture> pictures = DecodeWhole(bytes);
        const long grown = PeakResidentKiB() - before;
        EXPECT_LT(grown, 600 << 10);  // far below the 1.2 GiB of zeroed frame buffers
        // An assertion that ends the test, because the lines below index the huge pictures and
        // step back 6 from the end of the list.
        ASSERT_EQ(pictures.size(), c.hugePictures + expected.size());
        for (size_t i = 0; i < c.hugePictures; ++i) {
            EXPECT_EQ(pictures[i].width, c.width);
            EXPECT_EQ(pictures[i].height, c.height);
        }
        ExpectSamePictures({pictures.end() - 6, pictures.end()}, expected);
        RecordProperty("resident_growth_kib_" + std::to_string(c.width), std::to_string(grown));
        std::printf("%dx%d: peak resident memory %ld KiB above the start\n", c.width, c.height,
                    grown);
    }
}

// Every sequence header of a stream says `height` lines and every sequence
// extension a progressive sequence, whatever its pictures are.
Bytes WithProgressiveHeight(Bytes bytes, int height) {
    // Edits the headers in place, so the stream keeps its length. The progressive flag matters
    // because an interlaced sequence has its height rounded up to 32 rows, a progressive one to
    // 16: heights 1, 9 and 16 all give 16 coded rows.
    for (size_t i = 0; i + 10 < bytes.size(); ++i) {
        if (bytes[i] != 0 || bytes[i + 1] != 0 || bytes[i + 2] != 1) continue;
        if (bytes[i + 3] == kSequenceHeaderCode) {
            // The 12-bit height follows the 12-bit width: its upper 4 bits share a byte with the
            // width's lower 4, which must be kept. For 16 the low half of this byte becomes 0 and
            // the next byte 0x10. `height` must be below 4096.
            bytes[i + 5] = uint8_t((bytes[i + 5] & 0xF0) | height >> 8);
            bytes[i + 6] = uint8_t(height);
        } else if (bytes[i + 3] == kExtensionCode && (bytes[i + 4] >> 4) == kSequenceExtensionId) {
            bytes[i + 5] |= 8;
            bytes[i + 6] &= 0x9F;  // no vertical size extension
        }
    }
    return bytes;
}

// The stream with each field picture's slices replaced by one slice that
// libmpeg2 rejects at its first macroblock address: the picture stays, with
// nothing decoded into it.
Bytes WithFieldPicturesEmptied(const Bytes& bytes) {
    static const uint8_t kRejectedSlice[] = {0, 0, 1, 1, 0x08, 0x00};
    Bytes out;
    bool fieldPicture = false;
    bool inEmptiedSlices = false;
    size_t i = 0;
    while (i < bytes.size()) {
        // At a start code only its first byte is handled in this round. The other three come by as
        // ordinary bytes and are copied or dropped according to `inEmptiedSlices`, which the first
        // byte has just set.
        const bool startCode =
            i + 3 < bytes.size() && bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1;
        if (!startCode) {
            if (!inEmptiedSlices) out.push_back(bytes[i]);
            ++i;
            continue;
        }
        const uint8_t code = bytes[i + 3];
        const bool slice = IsSliceCode(code);
        // Each picture counts as a frame picture until its picture coding extension says
        // otherwise, so the answer for one picture does not carry over to the next.
        if (code == kPictureStartCode) fieldPicture = false;
        if (code == kExtensionCode && i + 6 < bytes.size() && (bytes[i + 4] >> 4) == kPictureCodingExtensionId) {
            // The low two bits of this byte are the picture structure: 3 is a frame, 1 a top field
            // and 2 a bottom field.
            fieldPicture = (bytes[i + 6] & 3) != 3;
        }
        if (slice && fieldPicture) {
            // The first slice of a run writes the replacement and the following ones write
            // nothing. A field picture with slices 1 to 18 thus keeps its headers and one slice of
            // 6 bytes. The next start code that is not a slice's turns copying on again.
            if (!inEmptiedSlices) {
                out.insert(out.end(), std::begin(kRejectedSlice), std::end(kRejectedSlice));
            }
            inEmptiedSlices = true;
        } else {
            inEmptiedSlices = false;
            out.push_back(bytes[i]);
        }
        ++i;
    }
    return out;
}

// Field pictures in a frame of 16 coded rows: libmpeg2 would write far
// beyond its frame buffers. Each such picture is still returned in its turn,
// holding what its frame buffer held, exactly as libmpeg2 shows the same
// picture with all its slices lost.
TEST_F(HostileInput, FieldPicturesInAFrameOf16Rows) {
    std::vector<std::pair<std::string, Bytes>> streams = {
        {"mpeg2 fixture", Fixture("mpeg2_fields_in_16_rows.m2v")},
        {"mpeg1 fixture", Fixture("mpeg1_fields_in_16_rows.m1v")},
    };
    const std::string shared = SharedStreamsDir();
    if (shared.empty()) {
        std::printf("conformance field-picture streams skipped: no shared stream collection\n");
    } else {
        const std::pair<const char*, int> conformance[] = {
            {"sony/sony-ct1", 16},
            {"tcela/tcela-8-fp-dp", 1},
            {"hhi/hhi_burst_short", 9},
            {"422-profile/Tek8-422-16x8inBpics", 16}};
        for (const auto& [name, height] : conformance) {
            const Bytes stream = ReadFile(shared + "/conformance/" + name + "/stream");
            // Collection streams that read as empty are left out, so a partial collection still
            // runs the others.
            if (!stream.empty()) streams.push_back({name, WithProgressiveHeight(stream, height)});
        }
    }
    for (const auto& [name, stream] : streams) {
        SCOPED_TRACE(name);
        const Bytes bytes = WithSequenceEnd(stream);
        // The reference comes from the emptied stream. `bytes` itself must not be given to
        // `DecodeWithLibmpeg2` here, since plain libmpeg2 would write beyond its frame buffers.
        const std::vector<Picture> expected = DecodeWithLibmpeg2(WithFieldPicturesEmptied(bytes));
        EXPECT_GT(expected.size(), 0u);
        for (size_t sampleSize : {size_t(100), size_t(4096)}) {
            ExpectSamePictures(DecodeWhole(bytes, sampleSize), expected);
        }
    }
}

// Reset in every condition a decoder can be in; afterwards the whole stream
// again gives exactly libmpeg2's pictures of it.
TEST_F(HostileInput, ResetInEveryStateThenTheStreamAgain) {
    const Bytes stream = WithSequenceEnd(Fixture("mpeg2enc_pulldown_tff_352x480.m2v"));
    const std::vector<Picture> expected = DecodeWithLibmpeg2(stream);
    const Bytes half(stream.begin(), stream.begin() + stream.size() / 2);
    using Prepare = void (*)(MpegDecoder&, const Bytes&, const Bytes&);
    // Each entry brings a new decoder into one condition, given half the stream and the whole of
    // it. The lambdas capture nothing, as they must to convert to the plain function pointer
    // `Prepare`.
    const std::vector<std::pair<const char*, Prepare>> states = {
        {"fresh", [](MpegDecoder&, const Bytes&, const Bytes&) {}},
        {"input held, no GetFrame",
         [](MpegDecoder& d, const Bytes& h, const Bytes&) { d.AddData(h.data(), int32_t(h.size()), 5); }},
        {"library holding input",
         [](MpegDecoder& d, const Bytes& h, const Bytes&) {
             d.AddData(h.data(), int32_t(h.size()), 5);
             d.GetNextFrame();
         }},
        {"input consumed",
         [](MpegDecoder& d, const Bytes& h, const Bytes&) {
             d.AddData(h.data(), int32_t(h.size()), 5);
             while (d.GetNextFrame()) {
             }
         }},
        {"repeat pending",
         [](MpegDecoder& d, const Bytes&, const Bytes& s) {
             d.AddData(s.data(), int32_t(s.size()), 5);
             while (d.GetNextFrame() && !d.RepeatPending()) {
             }
             // The loop also ends when the pictures run out, so this confirms that the condition
             // was reached. A failure here leaves only the lambda; the test goes on to the reset.
             ASSERT_TRUE(d.RepeatPending());
         }},
        {"after the sequence end",
         [](MpegDecoder& d, const Bytes&, const Bytes& s) {
             d.AddData(s.data(), int32_t(s.size()), 5);
             while (d.GetNextFrame()) {
             }
         }},
    };
    for (const auto& [name, prepare] : states) {
        SCOPED_TRACE(name);
        MpegDecoder decoder(MakeConfig(352, 480, 30000.0 / 1001));
        prepare(decoder, half, stream);
        decoder.Reset();
        // Neither input held nor a pending repeat may outlive the reset. The second reset then
        // meets a decoder that has just been reset and asked for a picture.
        EXPECT_EQ(decoder.GetNextFrame(), nullptr);
        decoder.Reset();
        std::vector<Picture> pictures = DecodeSamples(decoder, Split(stream, 3000));
        ASSERT_EQ(pictures.size(), expected.size());
        for (size_t i = 0; i < pictures.size(); ++i) {
            EXPECT_EQ(pictures[i].md5, expected[i].md5) << i;
            EXPECT_EQ(pictures[i].repeat, expected[i].repeat) << i;
        }
    }
}

// Destroyed with input held, with libmpeg2 holding input and with a repeat
// pending; the sanitizer and valgrind runs see that nothing leaks.
TEST_F(HostileInput, DestroyInAnyStateAndManyCycles) {
    const Bytes stream = WithSequenceEnd(Fixture("mpeg2enc_pulldown_tff_352x480.m2v"));
    const DecoderConfig config = MakeConfig(352, 480, 30000.0 / 1001);
    // State 0 only holds input, state 1 has given one picture, and state 2 goes on until a repeat
    // is pending. The decoder is destroyed at the end of each round, in that condition.
    for (int state = 0; state < 3; ++state) {
        auto decoder = std::make_unique<MpegDecoder>(config);
        decoder->AddData(stream.data(), int32_t(stream.size()), 0);
        if (state >= 1) decoder->GetNextFrame();
        if (state == 2) {
            while (decoder->GetNextFrame() && !decoder->RepeatPending()) {
            }
            EXPECT_TRUE(decoder->RepeatPending());
        }
    }
    const Bytes tiny = WithSequenceEnd(Fixture("tiny_ipb_64x48.m2v"));
    long afterWarmUp = 0;
    for (int cycle = 0; cycle < 3000; ++cycle) {
        MpegDecoder decoder(MakeConfig(64, 48, 25));
        decoder.AddData(tiny.data(), int32_t(tiny.size()), 0);
        while (decoder.GetNextFrame()) {
        }
        // The baseline is taken after 200 cycles, once the allocator has settled. One KiB lost per
        // decoder would add about 2.7 MiB over the 2,799 cycles left, more than the 2 MiB allowed.
        if (cycle == 200) afterWarmUp = ResidentKiB();
    }
    const long growth = ResidentKiB() - afterWarmUp;
    std::printf("3000 decoders: resident memory grew by %ld KiB after the first 200\n", growth);
    if (kResidentMemoryIsMeaningful) {
        EXPECT_LT(growth, 2048);
    }
}

// 100,000 pictures through one decoder, reset now and then.
TEST_F(HostileInput, SoakKeepsMemoryFlat) {
    const Bytes stream = WithSequenceEnd(Fixture("tiny_ipb_64x48.m2v"));
    MpegDecoder decoder(MakeConfig(64, 48, 25));
    int64_t pictures = 0;
    long start = 0;
    // Counts pictures, not rounds. At about 6 pictures a round this takes some 16,700 rounds, well
    // past round 100, where the starting memory is read.
    for (int round = 0; pictures < 100000; ++round) {
        for (const Sample& sample : Split(stream, 200)) {
            decoder.AddData(sample.bytes.data(), int32_t(sample.bytes.size()), int64_t(round) * 1000000);
            while (decoder.GetNextFrame()) ++pictures;
        }
        // Resets after rounds 0, 97, 194 and so on. Two resets thus lie before the baseline at
        // round 100, and what a reset itself allocates is already in it.
        if (round % 97 == 0) decoder.Reset();
        if (round == 100) start = ResidentKiB();
    }
    const long end = ResidentKiB();
    std::printf("soak: %lld pictures, resident %ld KiB after warm-up, %ld KiB at the end\n",
                static_cast<long long>(pictures), start, end);
    if (kResidentMemoryIsMeaningful) {
        EXPECT_LT(end - start, 1024);
    }
}

}  // namespace
