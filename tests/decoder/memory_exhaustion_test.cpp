// A failed allocation in AddData leaves the decoder's input consistent. Its
// own process: operator new is replaced.
#include <gtest/gtest.h>

#include <new>
#include <vector>

#include "decoder/libmpeg2.h"
#include "decoder/mpeg_decoder.h"
#include "tests/decoder/failing_operator_new.h"
#include "tests/support/pictures.h"
#include "tests/support/push_decoder.h"
#include "tests/support/stream_files.h"

namespace {

using Bytes = std::vector<uint8_t>;

int64_t QueuedBytes(const MpegDecoder& decoder) {
    int64_t sum = 0;
    for (const TimeCode& entry : decoder.Stream().TimeCodes()) sum += entry.byteCount;
    return sum;
}

// Each sample is pushed with every one of its allocations failing in turn,
// then for good: afterwards the bytes held and the queue agree, and the
// pictures and their times are those of a decoder that never ran out. With
// one decoder, and with bands (whose start codes are noted as bytes come).
TEST(MemoryExhaustion, AddDataStoresBothOrNeither) {
    PrepareLibmpeg2();
    const Bytes stream = WithSequenceEnd(Fixture("mpeg2_ipb_176x144.m2v"));
    std::vector<Sample> samples = Split(stream, 1500);
    for (size_t i = 0; i < samples.size(); ++i) samples[i].timeCode = int64_t(i) * 100000;
    const std::vector<Picture> expected = DecodeSamples(MakeConfig(176, 144, 25), samples);

    for (const int bands : {1, 4}) {
        SCOPED_TRACE(bands);
        MpegDecoder decoder(MakeConfig(176, 144, 25), BandSetting{bands});
        ASSERT_EQ(decoder.Decoders().Count(), bands);
        int failures = 0;
        for (const Sample& sample : samples) {
            for (long failAt = 0;; ++failAt) {
                allocationsBeforeFailure = failAt;
                try {
                    decoder.AddData(sample.bytes.data(), int32_t(sample.bytes.size()), sample.timeCode);
                    allocationsBeforeFailure = -1;
                    break;
                } catch (const std::bad_alloc&) {
                    ++failures;
                }
                allocationsBeforeFailure = -1;
                ASSERT_EQ(QueuedBytes(decoder), decoder.Stream().GetSize());
            }
            ASSERT_EQ(QueuedBytes(decoder), decoder.Stream().GetSize());
        }
        EXPECT_GT(failures, 0);
        std::vector<Picture> pictures;
        Drain(decoder, &pictures);
        ASSERT_EQ(pictures.size(), expected.size());
        for (size_t i = 0; i < pictures.size(); ++i) {
            EXPECT_EQ(pictures[i].md5, expected[i].md5) << i;
            EXPECT_EQ(pictures[i].time, expected[i].time) << i;
        }
    }
}

}  // namespace
