// Which sample's time code each picture takes, against a model of the rule
// built from where libmpeg2 itself stands in the stream when it releases
// each picture: the bytes up to there belong to that picture. A picture
// takes the time code of the sample its bytes begin in, unless an earlier
// picture took it; then that of the first sample wholly within its bytes
// that has one. One byte miscounted per picture moves a time code within a
// few pictures over these random cuts.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "decoder/mpeg_decoder.h"
#include "decoder/time_stamping.h"
#include "tests/support/pictures.h"
#include "tests/support/push_decoder.h"
#include "tests/support/stream_files.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct CutSample {
    size_t begin, end;
    int64_t timeCode;
};

// The model: each picture's time code from its bytes, from where libmpeg2
// released the picture before to where it released this one.
std::vector<int64_t> ModelTimeCodes(const std::vector<CutSample>& samples, const std::vector<Picture>& released) {
    std::vector<bool> taken(samples.size(), false);
    std::vector<int64_t> codes;
    size_t from = 0;
    for (const Picture& picture : released) {
        if (picture.repeat) continue;
        const size_t to = picture.released;
        int64_t code = -1;
        size_t head = 0;
        while (head < samples.size() && samples[head].end <= from) ++head;
        if (to > from && head < samples.size()) {
            if (!taken[head]) code = samples[head].timeCode;
            taken[head] = true;
            for (size_t i = head + 1; code == -1 && i < samples.size() && samples[i].end <= to; ++i) {
                code = samples[i].timeCode;
            }
        }
        codes.push_back(code);
        from = to;
    }
    return codes;
}

class TimeAttribution : public testing::TestWithParam<int> {};

TEST_P(TimeAttribution, EachPictureTakesTheTimeCodeOfItsBytes) {
    const BandSetting bands{GetParam()};
    constexpr int64_t kFrame = 400000;
    std::mt19937 random(31);
    for (const char* name : {"mpeg2_ipb_176x144.m2v", "mpeg2enc_pulldown_tff_352x480.m2v", "mpeg2_ipb_360x240.m2v"}) {
        const Bytes stream = WithSequenceEnd(Fixture(name));
        const std::vector<Picture> released = DecodeWithLibmpeg2(stream);
        for (int round = 0; round < 12; ++round) {
            SCOPED_TRACE(std::string(name) + " round " + std::to_string(round));
            // Samples of 1 byte to 300 bytes or to 6 KB, so that many a
            // sample ends within a few bytes of a picture's end; one in four
            // carries a time code, each far enough from any other (20 frames
            // apart, over 5 and under 150 frames from whatever is expected)
            // to be taken as it is.
            std::vector<CutSample> samples;
            for (size_t at = 0; at < stream.size();) {
                const size_t size = std::min<size_t>(stream.size() - at, 1 + random() % (round % 2 ? 6000 : 300));
                const int64_t code = random() % 4 == 0 ? int64_t(samples.size() + 1) * 20 * kFrame : -1;
                samples.push_back(CutSample{at, at + size, code});
                at += size;
            }
            // A second output, of a picture that repeats its first field,
            // comes a frame after it and takes no time code.
            const std::vector<int64_t> codes = ModelTimeCodes(samples, released);
            std::vector<int64_t> expected;
            int64_t last = kNoTime;
            size_t next = 0;
            for (const Picture& picture : released) {
                last = picture.repeat ? NextFrameTime(last, kFrame) : StampTime(codes.at(next++), last, kFrame);
                expected.push_back(last);
            }

            MpegDecoder decoder(MakeConfig(0, 0, 25), bands);
            std::vector<Picture> pictures;
            for (const CutSample& sample : samples) {
                decoder.AddData(stream.data() + sample.begin, int32_t(sample.end - sample.begin), sample.timeCode);
                Drain(decoder, &pictures);
            }
            std::vector<int64_t> times;
            for (const Picture& picture : pictures) times.push_back(picture.time);
            EXPECT_EQ(times, expected);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Bands, TimeAttribution, testing::Values(1, 4),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::to_string(info.param) + "Bands";
                         });

}  // namespace
