// The band count and the decoders' sizing choose on the machine a decoder
// is given: its cores, their idle counts and its clocks. On a model of a
// machine the choices the plug-in makes on a real one are reached whatever
// this one is, and the pictures stay those of one decoder.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "decoder/bands/machine.h"
#include "decoder/bands/sequence_decoders.h"
#include "decoder/mpeg_decoder.h"
#include "tests/support/pictures.h"
#include "tests/support/push_decoder.h"
#include "tests/support/stream_files.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Its clock moves a millisecond at every look; of its `cores`, `idle` are
// idle all along; its threads' CPU time is not known (as on Windows), so
// the bands' work is timed by the clock; its workers wake in 50 us.
class ModelMachine : public Machine {
public:
    ModelMachine(int cores, double idle) : cores(cores), idle(idle) {}
    void Set(int newCores, double newIdle) {
        std::lock_guard<std::mutex> lock(mutex);
        cores = newCores;
        idle = newIdle;
    }

    int UsableCores() override {
        std::lock_guard<std::mutex> lock(mutex);
        return cores;
    }
    bool ReadCoreTimes(IdleCores::Times* times) override {
        std::lock_guard<std::mutex> lock(mutex);
        const int64_t now = milliseconds.load();
        idleTime += uint64_t(idle * double(now - readAt) * 1000);
        totalTime += uint64_t(cores) * uint64_t(now - readAt) * 1000;
        readAt = now;
        *times = IdleCores::Times{idleTime, totalTime, cores};
        return true;
    }
    std::chrono::steady_clock::time_point Now() override {
        return std::chrono::steady_clock::time_point(std::chrono::milliseconds(milliseconds.fetch_add(1)));
    }
    double ThreadCpuSeconds() override { return -1; }
    double HandoverSeconds() override { return 50e-6; }

private:
    std::mutex mutex;
    int cores;
    double idle;
    int64_t readAt = 0;
    uint64_t idleTime = 0;
    uint64_t totalTime = 0;
    std::atomic<int64_t> milliseconds{0};
};

// A stream of many pictures: enough for the count to warm up, go up and
// have its gain checked.
Bytes LongStream() {
    const Bytes once = Fixture("mpeg2_bigsize_720x576.m2v");
    Bytes stream;
    for (int i = 0; i < 8; ++i) stream.insert(stream.end(), once.begin(), once.end());
    return stream;
}

int PicturesOnMoreThanOneBand(const SequenceDecoders& decoders) {
    int pictures = 0;
    for (int bands = 2; bands <= SequenceDecoders::kMaxBands; ++bands) pictures += decoders.PicturesOnBands()[bands];
    return pictures;
}

// (cores, idle cores) -> how many decoders, and whether any picture is cut.
TEST(BandMachine, ChoosesOnTheMachineItIsGiven) {
    struct Case {
        const char* name;
        int cores;
        double idle;
        int decoders;
        bool cut;
    };
    const Case cases[] = {
        {"one core", 1, 0.9, 1, false},
        {"eight cores, none idle", 8, 0, 5, false},
        {"eight cores, seven idle", 8, 7, 5, true},
        {"three cores, two idle", 3, 2, 3, true},
    };
    const Bytes stream = LongStream();
    const std::vector<Sample> samples = Split(stream, 4096);
    const std::vector<Picture> alone = DecodeSamples(MakeConfig(720, 576, 25), samples, BandSetting{1});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelMachine machine(c.cores, c.idle);
        MpegDecoder decoder(MakeConfig(720, 576, 25), BandSetting{0, false, &machine});
        const std::vector<Picture> pictures = DecodeSamples(decoder, samples);
        EXPECT_EQ(decoder.Decoders().Count(), c.decoders);
        EXPECT_EQ(SequenceDecoders::CountFor(720, 576, machine), c.decoders);
        EXPECT_EQ(PicturesOnMoreThanOneBand(decoder.Decoders()) > 0, c.cut);
        EXPECT_EQ(decoder.Decoders().Divergences(), 0);
        ExpectSamePictures(pictures, alone, kWithTimes);
    }
}

// Cores taken away or given between sequences: each new sequence's
// decoders are as many as the cores then allow.
TEST(BandMachine, DecodersFollowTheCoresAtEachSequence) {
    const Bytes once = Fixture("mpeg2_bigsize_720x576.m2v");
    const Bytes kEnd = {0, 0, 1, 0xB7};
    ModelMachine machine(8, 7);
    MpegDecoder decoder(MakeConfig(720, 576, 25), BandSetting{0, false, &machine});
    MpegDecoder alone(MakeConfig(720, 576, 25), BandSetting{1});
    std::vector<Picture> pictures;
    std::vector<Picture> expected;
    const int cores[] = {8, 2, 1, 4};
    for (const int count : cores) {
        machine.Set(count, count - 1);
        Bytes part = once;
        part.insert(part.end(), kEnd.begin(), kEnd.end());
        for (const Sample& sample : Split(part, 5000)) {
            for (MpegDecoder* d : {&decoder, &alone}) {
                d->AddData(sample.bytes.data(), int32_t(sample.bytes.size()), sample.timeCode);
                Drain(*d, d == &decoder ? &pictures : &expected);
            }
        }
        EXPECT_EQ(decoder.Decoders().Count(), std::min(count, 5)) << count << " cores";
    }
    ExpectSamePictures(pictures, expected, kWithTimes);
}

}  // namespace
