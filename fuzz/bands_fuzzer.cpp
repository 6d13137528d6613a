// The band count and the decoders' sizing as the plug-in chooses them, on a
// machine the input makes up, against one band on the same samples.
//
// Input: a byte M of machine bytes, M machine bytes, then a raw elementary
// stream, pushed in samples of kSampleSizes[first machine byte & 7] bytes
// and a sequence end code. The machine bytes are read in turn, round and
// round, wherever the decoder asks the machine: its cores (1 + b % 10, so
// also more than a decoder has bands), the share of them idle since the
// last look (b / 255), how far the clock moved since the last look (b * 20
// us), how much of that the asking thread ran (b / 255; 0: not known), and
// what waking a worker takes (b us).
// Aborts where the decoder does not return the pictures one band returns:
// as many, each with its size, time, duration and key mark. Pixels
// may differ on damaged slices (tests/decoder/band_decoding_test.cpp).
// With one core to run on, the bands run one after another on the calling
// thread, and a run depends on its input alone.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "decoder/bands/machine.h"
#include "decoder/mpeg_decoder.h"

namespace {

constexpr size_t kSampleSizes[8] = {188, 500, 1024, 2048, 4096, 8192, 16384, 65536};
constexpr uint8_t kSequenceEnd[] = {0x00, 0x00, 0x01, 0xB7};

class MadeUpMachine : public Machine {
public:
    MadeUpMachine(const uint8_t* bytes, size_t size) : bytes(bytes), size(size) {}

    int UsableCores() override { return 1 + Next() % 10; }
    bool ReadCoreTimes(IdleCores::Times* times) override {
        // The cores the idle counts are of change when the affinity does.
        cores = (Next() & 0xE0) == 0xE0 ? 1 + Next() % 10 : cores;
        const uint64_t now = micros.load();
        idle += uint64_t(double(now - readAt) * cores * Next() / 255);
        total += (now - readAt) * uint64_t(cores);
        readAt = now;
        *times = IdleCores::Times{idle, total, cores};
        return true;
    }
    std::chrono::steady_clock::time_point Now() override {
        return std::chrono::steady_clock::time_point(std::chrono::microseconds(micros += 20 * Next()));
    }
    double ThreadCpuSeconds() override {
        const uint8_t ran = Next();
        if (ran == 0) return -1;
        return double(ranMicros += Next() * 20 * ran / 255) * 1e-6;
    }

    double HandoverSeconds() override { return Next() * 1e-6; }

private:
    uint8_t Next() { return size == 0 ? 0 : bytes[at++ % size]; }

    const uint8_t* const bytes;
    const size_t size;
    std::atomic<size_t> at{0};
    std::atomic<uint64_t> micros{0};
    std::atomic<uint64_t> ranMicros{0};
    int cores = 4;
    uint64_t readAt = 0;
    uint64_t idle = 0;
    uint64_t total = 0;
};

struct Shown {
    int width, height, keyFrame;
    int64_t time;
    int32_t duration;
    bool operator!=(const Shown& other) const {
        return width != other.width || height != other.height || keyFrame != other.keyFrame ||
               time != other.time || duration != other.duration;
    }
};

std::vector<Shown> Decode(const uint8_t* stream, size_t size, size_t sampleSize, BandSetting bands) {
    DecoderConfig config{};
    config.kind = 2;
    config.videoFormat.frameRate = 25.0;
    MpegDecoder decoder(config, bands);
    std::vector<Shown> shown;
    const auto take = [&] {
        while (const DecodedFrame* frame = decoder.GetNextFrame()) {
            shown.push_back({frame->width, frame->height, frame->keyFrame, frame->presentationTime,
                             frame->duration});
        }
    };
    for (size_t at = 0; at < size; at += sampleSize) {
        const size_t piece = std::min(sampleSize, size - at);
        // Every other sample timed: the times tell which bytes each
        // picture was charged with.
        decoder.AddData(stream + at, int32_t(piece), (at / sampleSize) % 2 ? -1 : int64_t(at) * 1000);
        take();
    }
    decoder.AddData(kSequenceEnd, sizeof kSequenceEnd, -1);
    take();
    return shown;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const size_t machineSize = std::min<size_t>(data[0], size - 1);
    const uint8_t* const machineBytes = data + 1;
    const uint8_t* const stream = machineBytes + machineSize;
    const size_t streamSize = size - 1 - machineSize;
    const size_t sampleSize = kSampleSizes[(machineSize > 0 ? machineBytes[0] : 0) & 7];

    MadeUpMachine machine(machineBytes, machineSize);
    const std::vector<Shown> chosen = Decode(stream, streamSize, sampleSize, BandSetting{0, false, &machine});
    const std::vector<Shown> alone = Decode(stream, streamSize, sampleSize, BandSetting{1});
    if (chosen.size() != alone.size()) std::abort();
    for (size_t i = 0; i < chosen.size(); ++i) {
        if (chosen[i] != alone[i]) std::abort();
    }
    return 0;
}
