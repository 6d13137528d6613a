// Decodes a stream with n decoders at once, each on a thread of its own, as
// a host that plays n streams does, and prints how many pictures were
// decoded on each band count (band-bench times the process from outside).
// Counts of one band for the whole stream come from decoders with one band
// decoder (small pictures, one core); the count is chosen picture by
// picture otherwise.
// With --pin, decoder i's thread is pinned to the i-th core of the process
// before its decoder is made, which then has one core, and one band: the
// figure the others are measured against.
// With --md5, each decoder's thread hashes every picture it takes before
// it takes the next: serial work of the caller between pictures, which the
// choice sees. --size WxH configures that size instead of the stream's own, as a
// host that does not probe the stream may (0x0: none).
//
// Usage: band_runner [--decoders N] [--pin] [--md5] [--size WxH] STREAM
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include <sched.h>

#include "decoder/mpeg_decoder.h"
#include "host/output/md5_hash.h"
#include "host/output/picture_rows.h"
#include "probe/sequence_header_probe.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Tally {
    long pictures = 0;
    long onBands[SequenceDecoders::kMaxBands + 1] = {};
};

// Pushes the stream in samples of 16 KiB, as the host pushes an elementary
// stream (the count changes only between the bytes handed over, so the
// sample size moves it), and takes every picture after each.
void Decode(const Bytes& stream, const DecoderConfig& config, int pinTo, bool hash, Tally* tally) {
    if (pinTo >= 0) {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(pinTo, &set);
        sched_setaffinity(0, sizeof set, &set);  // this thread's
    }
    MpegDecoder decoder(config);
    Md5Hash md5;
    auto takePictures = [&] {
        while (const DecodedFrame* frame = decoder.GetNextFrame()) {
            ++tally->pictures;
            if (!hash) continue;
            ForEachRow(*frame, [&](const uint8_t* bytes, size_t size) {
                md5.Add(bytes, size);
                return true;
            });
        }
    };
    constexpr size_t kSample = 16384;
    for (size_t at = 0; at < stream.size(); at += kSample) {
        const size_t size = std::min(kSample, stream.size() - at);
        decoder.AddData(stream.data() + at, int32_t(size), at == 0 ? 0 : -1);
        takePictures();
    }
    static const uint8_t kEnd[] = {0, 0, 1, 0xB7};
    decoder.AddData(kEnd, 4, -1);
    takePictures();
    const int* onBands = decoder.Decoders().PicturesOnBands();
    const bool single = decoder.Decoders().Count() == 1;
    for (int bands = 1; bands <= SequenceDecoders::kMaxBands; ++bands) tally->onBands[bands] += onBands[bands];
    if (single) tally->onBands[1] = tally->pictures;
}

}  // namespace

int main(int argc, char** argv) {
    int decoders = 1;
    bool pin = false;
    bool hash = false;
    int width = -1, height = -1;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--pin") == 0) {
            pin = true;
        } else if (std::strcmp(argv[i], "--md5") == 0) {
            hash = true;
        } else if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc &&
                   std::sscanf(argv[i + 1], "%dx%d", &width, &height) == 2) {
            ++i;
        } else if (std::strcmp(argv[i], "--decoders") == 0 && i + 1 < argc) {
            decoders = std::max(1, std::atoi(argv[++i]));
        } else {
            path = argv[i];
        }
    }
    if (path == nullptr) {
        std::fprintf(stderr, "usage: band_runner [--decoders N] [--pin] [--md5] [--size WxH] STREAM\n");
        return 2;
    }
    std::ifstream file(path, std::ios::binary);
    const Bytes stream{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (stream.empty()) {
        std::fprintf(stderr, "band_runner: cannot read %s\n", path);
        return 1;
    }
    StreamInfo info{};
    ProbeSequenceHeader(stream.data(), int32_t(std::min<size_t>(stream.size(), 1 << 20)), &info, nullptr);
    DecoderConfig config{};
    config.kind = 2;
    config.videoFormat.width = width >= 0 ? width : info.width;
    config.videoFormat.height = height >= 0 ? height : info.height;
    config.videoFormat.frameRate = info.frameRate;

    std::vector<int> cores;
    cpu_set_t affinity;
    if (sched_getaffinity(0, sizeof affinity, &affinity) == 0) {
        for (int core = 0; core < CPU_SETSIZE; ++core) {
            if (CPU_ISSET(core, &affinity)) cores.push_back(core);
        }
    }
    std::vector<Tally> tallies(decoders);
    std::vector<std::thread> threads;
    for (int i = 0; i < decoders; ++i) {
        const int pinTo = pin && !cores.empty() ? cores[size_t(i) % cores.size()] : -1;
        threads.emplace_back(Decode, std::cref(stream), config, pinTo, hash, &tallies[i]);
    }
    for (std::thread& thread : threads) thread.join();

    Tally all;
    for (const Tally& tally : tallies) {
        all.pictures += tally.pictures;
        for (int bands = 1; bands <= SequenceDecoders::kMaxBands; ++bands) all.onBands[bands] += tally.onBands[bands];
    }
    std::printf("pictures %ld bands", all.pictures);
    long counted = 0;
    for (int bands = 1; bands <= SequenceDecoders::kMaxBands; ++bands) counted += all.onBands[bands];
    for (int bands = 1; bands <= SequenceDecoders::kMaxBands; ++bands) {
        if (all.onBands[bands] > 0) std::printf(" %d:%.0f%%", bands, 100.0 * all.onBands[bands] / counted);
    }
    std::printf("\n");
    return 0;
}
