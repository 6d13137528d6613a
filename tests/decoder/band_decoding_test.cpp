// Decoding each picture in bands on several threads gives exactly what one
// decoder gives: the same pictures, times, durations, repeats and key marks,
// with the bytes of each picture attributed alike, on every stream, at any
// sample split and across resets. On damaged input the same pictures come
// with the same times and marks; the pixels of a damaged slice may differ,
// since libmpeg2 reads a broken slice on past its end into its slice buffer,
// which holds whatever slices that one decoder copied before, and a slice
// that overruns into rows another slice covers too is drawn over or under
// it depending on which band finishes first.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "decoder/bands/sequence_decoders.h"
#include "decoder/bands/band_pace.h"
#include "decoder/bands/band_split.h"
#include "decoder/bands/worker_pool.h"
#include "decoder/mpeg_decoder.h"
#include "tests/support/pictures.h"
#include "tests/support/push_decoder.h"
#include "tests/support/start_codes.h"
#include "tests/support/stream_files.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Samples of `size` bytes, every third with a time code, so that the times
// depend on which bytes each picture is charged with.
std::vector<Sample> TimedSamples(const Bytes& bytes, size_t size) {
    std::vector<Sample> samples = Split(bytes, size);
    for (size_t i = 0; i < samples.size(); i += 3) samples[i].timeCode = int64_t(i) * 13000;
    return samples;
}

std::vector<Picture> DecodeInBands(int bands, const std::vector<Sample>& samples, bool varying = false) {
    MpegDecoder decoder(MakeConfig(720, 576, 25), BandSetting{bands, varying});
    EXPECT_EQ(decoder.Decoders().Count(), bands);
    std::vector<Picture> pictures = DecodeSamples(decoder, samples);
    EXPECT_EQ(decoder.Decoders().Divergences(), 0);
    return pictures;
}

// Pushes the samples as a host does, resetting the decoder before each
// sample that resetBefore picks, and taking every picture it has after each
// that drainAfter picks.
std::vector<Picture> DecodeWithResets(int bands, const std::vector<Sample>& samples,
                                      const std::function<bool(size_t)>& resetBefore,
                                      const std::function<bool(size_t)>& drainAfter = [](size_t) { return true; }) {
    MpegDecoder decoder(MakeConfig(720, 576, 25), BandSetting{bands});
    std::vector<Picture> pictures;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (resetBefore(i)) decoder.Reset();
        decoder.AddData(samples[i].bytes.data(), int32_t(samples[i].bytes.size()), samples[i].timeCode);
        if (drainAfter(i)) Drain(decoder, &pictures);
    }
    Drain(decoder, &pictures);
    EXPECT_EQ(decoder.Decoders().Divergences(), 0);
    return pictures;
}

std::string TestName(const testing::TestParamInfo<std::string>& info) { return StreamTestName(info.param); }

class BandDecodingTest : public testing::TestWithParam<std::string> {};

TEST_P(BandDecodingTest, GivesWhatOneDecoderGives) {
    const Bytes bytes = WithSequenceEnd(ReadFile(GetParam()));
    const bool damaged = GetParam().find("damaged") != std::string::npos;
    struct Case {
        int bands;
        size_t sampleSize;
        bool varying;  // 1 to `bands` bands in turn, as the choice may change
    };
    for (const Case& c : {Case{4, 4096, false}, Case{4, 1000, false}, Case{3, 65536, false}, Case{8, 4096, false},
                          Case{4, 4096, true}, Case{5, 20000, true}}) {
        SCOPED_TRACE(std::to_string(c.bands) + (c.varying ? " varying" : "") + " bands, samples of " +
                     std::to_string(c.sampleSize));
        const std::vector<Sample> samples = TimedSamples(bytes, c.sampleSize);
        const std::vector<Picture> inBands = DecodeInBands(c.bands, samples, c.varying);
        ExpectSamePictures(inBands, DecodeInBands(1, samples), damaged ? kTimesNotPixels : kWithTimes);
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, BandDecodingTest, testing::ValuesIn(ElementaryStreams()), TestName);

// Resets at every few samples, a stream cut off, and damage: bytes
// overwritten with noise.
TEST(BandDecoding, ResetsAndDamageChangeNothing) {
    Bytes stream = Fixture("mpeg2_bigsize_720x576.m2v");
    std::mt19937 random(11);
    Bytes damaged = stream;
    for (size_t i = 3000; i + 200 < damaged.size(); i += 9000) {
        for (size_t k = 0; k < 200; ++k) damaged[i + k] = uint8_t(random());
    }
    const auto decode = [](const Bytes& bytes, int bands) {
        return DecodeWithResets(bands, TimedSamples(WithSequenceEnd(bytes), 5000),
                                [](size_t i) { return i % 7 == 6; });
    };
    for (const Bytes& bytes : {stream, Bytes(stream.begin(), stream.begin() + stream.size() / 3)}) {
        ExpectSamePictures(decode(bytes, 4), decode(bytes, 1), kWithTimes);
    }
    ExpectSamePictures(decode(damaged, 4), decode(damaged, 1), kTimesNotPixels);
}

// Two streams spliced at random bytes, so that a slice is cut short and the
// other stream's bytes run on from there: the pixels may differ from one
// decoder's, and from run to run (the header says so), but the number of
// pictures, their sizes, times, durations, repeats and key marks do not.
TEST(BandDecoding, SplicesKeepOneDecodersRecords) {
    const Bytes streams[] = {Fixture("mpeg2_bigsize_720x576.m2v"), Fixture("mpeg2_ipb_360x240.m2v"),
                             Fixture("mpeg1_ipb_352x240.m1v"), Fixture("mpeg2_field_pictures_64x64.m2v")};
    std::mt19937 random(5);
    for (int splice = 0; splice < 16; ++splice) {
        const Bytes& first = streams[random() % 4];
        const Bytes& second = streams[random() % 4];
        const size_t cut = random() % first.size();
        const size_t from = random() % second.size();
        Bytes spliced(first.begin(), first.begin() + long(cut));
        spliced.insert(spliced.end(), second.begin() + long(from), second.end());
        const std::vector<Sample> samples = TimedSamples(WithSequenceEnd(spliced), 1 + random() % 8000);
        const std::vector<Picture> alone = DecodeInBands(1, samples);
        for (const int bands : {2, 4}) {
            for (int run = 0; run < 3; ++run) {
                SCOPED_TRACE("splice " + std::to_string(splice) + " at " + std::to_string(cut) + " to " +
                             std::to_string(from) + ", " + std::to_string(bands) + " bands, run " +
                             std::to_string(run));
                ExpectSamePictures(DecodeInBands(bands, samples), alone, kTimesNotPixels);
            }
        }
    }
}

// One reset, after each sample in turn: most land within a picture's slices,
// where the bands were handed the bytes only up to the last whole run of
// slices, and the rest is parsed before the reset as one decoder had. With
// pictures taken after every sample, and with the samples just before the
// reset pushed in a burst, which one decoder never parsed.
TEST(BandDecoding, ResetAnywhereChangesNothing) {
    const std::vector<Sample> samples = TimedSamples(WithSequenceEnd(Fixture("mpeg2_bigsize_720x576.m2v")), 1000);
    for (size_t reset = 1; reset < samples.size(); ++reset) {
        for (const size_t burst : {size_t{1}, size_t{3}}) {
            SCOPED_TRACE("reset before sample " + std::to_string(reset) + ", after a burst of " +
                         std::to_string(burst));
            const auto resetBefore = [reset](size_t i) { return i == reset; };
            const auto drainAfter = [=](size_t i) { return i + burst <= reset || i >= reset; };
            ExpectSamePictures(DecodeWithResets(4, samples, resetBefore, drainAfter),
                               DecodeWithResets(1, samples, resetBefore, drainAfter), kWithTimes);
        }
    }
}

// Whether every sequence header of the stream gives the same picture size.
bool OneSize(const Bytes& bytes) {
    std::vector<uint8_t> size;
    for (const StartCodeAt& code : StartCodes(bytes)) {
        if (code.code != kSequenceHeaderCode || code.offset + 7 > bytes.size()) continue;
        const std::vector<uint8_t> here(bytes.begin() + ptrdiff_t(code.offset) + 4,
                                        bytes.begin() + ptrdiff_t(code.offset) + 7);
        if (!size.empty() && here != size) return false;
        size = here;
    }
    return true;
}

// A host that pushes, pulls and resets in any order: samples of random sizes,
// bursts of samples with no pull between, single pulls, resets. Each call
// returns what it returns with one decoder, on every stream. Where the size
// changes, a reset may drop the header of the new size: the pictures after
// it are then decoded against the old one, their slices overrun their rows
// into the next, and those are damaged pictures.
TEST(BandDecoding, AnyHostGetsWhatOneDecoderGives) {
    enum Call { kPush, kPull, kPullAll, kReset };
    struct Step {
        Call call;
        size_t size;
        int64_t timeCode;
    };
    // The pictures, and how many there were after each step.
    const auto host = [](const Bytes& bytes, const std::vector<Step>& steps, int bands) {
        MpegDecoder decoder(MakeConfig(720, 576, 25), BandSetting{bands});
        std::vector<Picture> pictures;
        std::vector<size_t> counts;
        size_t at = 0;
        for (const Step& step : steps) {
            if (step.call == kPush) {
                const size_t size = std::min(step.size, bytes.size() - at);
                decoder.AddData(bytes.data() + at, int32_t(size), step.timeCode);
                at += size;
            } else if (step.call == kPull) {
                Pull(decoder, &pictures);
            } else if (step.call == kPullAll) {
                Drain(decoder, &pictures);
            } else {
                decoder.Reset();
            }
            counts.push_back(pictures.size());
        }
        EXPECT_EQ(decoder.Decoders().Divergences(), 0);
        return std::make_pair(pictures, counts);
    };
    std::mt19937 random(23);
    std::vector<std::string> streams;
    for (const std::string& path : ElementaryStreams()) {
        if (std::filesystem::file_size(path) <= 600000) streams.push_back(path);
    }
    for (int round = 0; round < 60; ++round) {
        const std::string path = streams[random() % streams.size()];
        const Bytes bytes = WithSequenceEnd(ReadFile(path));
        const size_t largest = std::vector<size_t>{64, 3000, 40000}[random() % 3];
        const size_t burst = 1 + random() % 5;
        std::vector<Step> steps;
        int64_t time = 0;
        for (size_t pushed = 0; pushed < bytes.size();) {
            for (size_t k = 0; k < burst && pushed < bytes.size(); ++k) {
                const size_t size = std::min(1 + random() % largest, bytes.size() - pushed);
                steps.push_back({kPush, size, random() % 3 == 0 ? time += 1 + random() % 90000 : -1});
                pushed += size;
            }
            const unsigned pick = random() % 20;
            steps.push_back({pick == 0 ? kReset : pick < 6 ? kPull : kPullAll, 0, 0});
        }
        steps.push_back({kPullAll, 0, 0});
        const int bands = 2 + int(random() % 7);
        SCOPED_TRACE(path + ": " + std::to_string(bands) + " bands, samples up to " + std::to_string(largest) +
                     " bytes, bursts of " + std::to_string(burst));
        const auto inBands = host(bytes, steps, bands);
        const auto alone = host(bytes, steps, 1);
        EXPECT_EQ(inBands.second, alone.second);
        const bool damaged = path.find("damaged") != std::string::npos || !OneSize(bytes);
        ExpectSamePictures(inBands.first, alone.first, damaged ? kTimesNotPixels : kWithTimes);
    }
}

// The number of band decoders follows each new sequence the stream brings,
// whatever size the host configured, and the pictures are still those of
// one decoder: sequences of other sizes one after the other, with and
// without a sequence end between them, pushed in samples of any size.
TEST(BandDecoding, DecodersFollowTheStreamsSequences) {
    const Bytes small = Fixture("tiny_ipb_64x48.m2v");
    const Bytes large = Fixture("mpeg2_bigsize_720x576.m2v");
    const Bytes kEnd = {0, 0, 1, 0xB7};
    for (const bool ends : {false, true}) {
        for (const size_t sampleSize : {size_t{777}, size_t{65536}}) {
            SCOPED_TRACE(std::string(ends ? "with" : "without") + " sequence ends, samples of " +
                         std::to_string(sampleSize));
            const std::vector<Bytes> parts = {small, large, small};
            MpegDecoder decoder(MakeConfig(0, 0, 25));
            MpegDecoder alone(MakeConfig(0, 0, 25), BandSetting{1});
            std::vector<Picture> pictures;
            std::vector<Picture> expected;
            for (size_t i = 0; i < parts.size(); ++i) {
                Bytes part = parts[i];
                if (ends || i + 1 == parts.size()) part.insert(part.end(), kEnd.begin(), kEnd.end());
                for (const Sample& sample : TimedSamples(part, sampleSize)) {
                    for (MpegDecoder* d : {&decoder, &alone}) {
                        d->AddData(sample.bytes.data(), int32_t(sample.bytes.size()), sample.timeCode);
                        Drain(*d, d == &decoder ? &pictures : &expected);
                    }
                }
                EXPECT_EQ(decoder.Decoders().Count(), i == 1 ? SequenceDecoders::CountFor(720, 576) : 1) << "part " << i;
            }
            ExpectSamePictures(pictures, expected, kWithTimes);
            EXPECT_EQ(decoder.Decoders().Divergences(), 0);
        }
    }
}

// The decoders made for a new sequence are handed what one decoder would
// have been: the bytes pushed before they were made, and a start code that
// began in the bytes handed to the one before them (here the stream's end,
// which alone releases its last picture).
TEST(BandDecoding, DecodersOfANewSequenceAreHandedWhatCameBeforeThem) {
    Bytes stream = Fixture("tiny_ipb_64x48.m2v");
    const Bytes large = Fixture("mpeg2_bigsize_720x576.m2v");
    stream.insert(stream.end(), large.begin(), large.end());
    Bytes cutEnd = stream;
    cutEnd.insert(cutEnd.end(), {0, 0, 1});
    const Bytes end = {0, 0, 1, 0xB7};
    // The end code cut across two samples, the first of them handed to one
    // decoder; or pushed whole while one decoder still parses the stream.
    for (const bool cut : {true, false}) {
        SCOPED_TRACE(cut ? "the end code cut across samples" : "the end code pushed before the new sequence");
        std::vector<Picture> results[2];
        int decoders[2] = {};
        for (const int bands : {0, 1}) {
            MpegDecoder decoder(MakeConfig(0, 0, 25), BandSetting{bands});
            std::vector<Picture>& pictures = results[bands];
            if (cut) {
                decoder.AddData(cutEnd.data(), int32_t(cutEnd.size()), 0);
                Drain(decoder, &pictures);
                decoder.AddData(&end[3], 1, -1);
            } else {
                decoder.AddData(stream.data(), int32_t(stream.size()), 0);
                ASSERT_TRUE(Pull(decoder, &pictures));  // a picture of the first sequence
                decoder.AddData(end.data(), int32_t(end.size()), -1);
            }
            Drain(decoder, &pictures);
            decoders[bands] = decoder.Decoders().Count();
        }
        EXPECT_EQ(decoders[0], SequenceDecoders::CountFor(720, 576));
        ExpectSamePictures(results[0], results[1], kWithTimes);
    }
}

// Destroyed with bands at work in the middle of a picture, and with input
// held: nothing leaks, nothing runs on (the sanitizer trees check).
TEST(BandDecoding, DestroyedMidStream) {
    const Bytes stream = Fixture("mpeg2_bigsize_720x576.m2v");
    for (size_t cut : {size_t{1000}, stream.size() / 2, stream.size()}) {
        MpegDecoder decoder(MakeConfig(720, 576, 25), BandSetting{4});
        decoder.AddData(stream.data(), int32_t(cut), 0);
        decoder.GetNextFrame();
    }
}

TEST(BandSplit, CutsEveryRowIntoExactlyOneBand) {
    for (int rows : {1, 2, 9, 18, 36, 68, kMaxSliceRows}) {
        std::vector<uint32_t> bytes(rows);
        for (int row = 0; row < rows; ++row) bytes[row] = uint32_t(row % 5 == 0 ? 9000 : row * 37 % 700);
        std::vector<double> costs(rows);
        RowCosts(bytes.data(), rows, costs.data());
        for (int bands = 1; bands <= std::min(rows, SequenceDecoders::kMaxBands); ++bands) {
            int starts[SequenceDecoders::kMaxBands + 1];
            double shares[SequenceDecoders::kMaxBands];
            BandPace().Shares(bands, shares);
            CutRows(costs.data(), rows, bands, shares, starts);
            EXPECT_EQ(starts[0], 0);
            EXPECT_EQ(starts[bands], rows);
            for (int b = 0; b < bands; ++b) EXPECT_LT(starts[b], starts[b + 1]) << rows << " rows, " << bands << " bands";
        }
    }
}

// Rows with more bytes get narrower bands, and the bands approach equal cost.
TEST(BandSplit, GivesBusyRowsNarrowerBands) {
    constexpr int kRows = 36;
    constexpr int kBands = 4;
    std::vector<uint32_t> bytes(kRows, 500);
    for (int row = 0; row < 9; ++row) bytes[row] = 5000;  // the top quarter is busy
    std::vector<double> costs(kRows);
    RowCosts(bytes.data(), kRows, costs.data());
    int starts[kBands + 1];
    const double even[kBands] = {0.25, 0.25, 0.25, 0.25};
    CutRows(costs.data(), kRows, kBands, even, starts);
    double cost[kBands] = {};
    for (int b = 0; b < kBands; ++b) {
        for (int row = starts[b]; row < starts[b + 1]; ++row) cost[b] += costs[row];
    }
    const auto [least, most] = std::minmax_element(cost, cost + kBands);
    EXPECT_LT(*most / *least, 1.5) << starts[1] << " " << starts[2] << " " << starts[3];
    EXPECT_LT(starts[1], 5);
}

// A band whose decoder keeps taking longer per row (a busier core) is
// given fewer rows, picture by picture, until the bands end together; one
// far slower still keeps a fair part.
TEST(BandSplit, PaceMovesRowsAwayFromASlowBand) {
    constexpr int kRows = 68;
    constexpr int kBands = 4;
    const std::vector<double> costs(kRows, 1.0);
    for (const double slow : {1.5, 10.0}) {
        const double secondsPerCost[kBands] = {1, 1, slow, 1};
        BandPace pace;
        int starts[kBands + 1];
        double seconds[kBands];
        for (int picture = 0; picture < 40; ++picture) {
            double shares[kBands];
            pace.Shares(kBands, shares);
            CutRows(costs.data(), kRows, kBands, shares, starts);
            double bandCosts[kBands];
            for (int b = 0; b < kBands; ++b) {
                bandCosts[b] = starts[b + 1] - starts[b];
                seconds[b] = bandCosts[b] * secondsPerCost[b];
            }
            pace.Learn(kBands, bandCosts, seconds);
        }
        const auto [first, last] = std::minmax_element(seconds, seconds + kBands);
        if (slow < 2) {
            EXPECT_LT(*last / *first, 1.15) << starts[1] << " " << starts[2] << " " << starts[3];
        }
        EXPECT_LT(starts[3] - starts[2], starts[2] - starts[1]);
        EXPECT_GE(starts[3] - starts[2], kRows / kBands / 3);
    }
}

// Many callers at once, each a batch of its own: every task runs exactly
// once, whether workers or callers run it.
TEST(WorkerPool, RunsEveryTaskOnceForManyCallers) {
    const WorkerPool::Lease lease;
    constexpr int kCallers = 6;
    constexpr int kTasks = 5;
    std::vector<std::vector<int>> runs(kCallers, std::vector<int>(kTasks));
    std::vector<std::thread> callers;
    for (int c = 0; c < kCallers; ++c) {
        callers.emplace_back([&, c] {
            for (int round = 0; round < 200; ++round) {
                WorkerPool::Run([](void* context, int index) { ++(*static_cast<std::vector<int>*>(context))[index]; },
                                &runs[c], kTasks);
            }
        });
    }
    for (std::thread& caller : callers) caller.join();
    for (const auto& counts : runs) {
        for (int count : counts) EXPECT_EQ(count, 200);
    }
}

}  // namespace
