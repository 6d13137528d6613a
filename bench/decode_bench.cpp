// The plug-in beside libmpeg2 itself, on the same in-memory streams in one
// process: (a) through the plug-in's table as a host drives it, (b) libmpeg2
// driven directly on one buffer, the floor no wrapper can beat. Each round
// runs (a) then (b); the ratio is the median of the rounds' ratios, which
// cancels the drift of a machine's speed between rounds.
//
// Usage: decode_bench --plugin PATH [--rounds N] STREAM...
#include <dlfcn.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <mpegvideo/decoder_info.h>

#include "decoder/libmpeg2.h"
#include "syntax/headers.h"
#include "syntax/start_codes.h"
#include "tests/support/picture_cuts.h"

namespace {

using Bytes = std::vector<uint8_t>;

double CpuSeconds() {
    timespec now;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + now.tv_nsec * 1e-9;
}

// Bytes the heap holds now; sampled during decodes for their peak.
size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

struct Samples {
    std::string name;
    std::vector<Bytes> pieces;
    size_t largest = 0;
};

Samples FixedSize(const Bytes& stream, size_t size, const std::string& name) {
    Samples samples{name, {}, 0};
    for (size_t at = 0; at < stream.size(); at += size) {
        const size_t end = std::min(stream.size(), at + size);
        samples.pieces.emplace_back(stream.begin() + at, stream.begin() + end);
        samples.largest = std::max(samples.largest, end - at);
    }
    return samples;
}

// One coded picture a sample, headers going with the picture after them.
Samples OnePicturePerSample(const Bytes& stream) {
    const std::vector<size_t> cuts = PictureCuts(stream);
    Samples samples{"picture", {}, 0};
    for (size_t k = 0; k < cuts.size(); ++k) {
        const size_t end = k + 1 < cuts.size() ? cuts[k + 1] : stream.size();
        samples.pieces.emplace_back(stream.begin() + cuts[k], stream.begin() + end);
        samples.largest = std::max(samples.largest, end - cuts[k]);
    }
    return samples;
}

struct Run {
    double seconds = 1e300;
    size_t pictures = 0;
    size_t peakHeap = 0;
};

const Bytes kSequenceEnd = {0x00, 0x00, 0x01, 0xB7};

// (a): PutData each sample, GetFrame until null, the end code, drain. With
// measureHeap, an untimed run that samples the heap after every call.
Run ThroughPlugin(const DecoderInfo& table, const Samples& samples, int width, int height,
                  bool measureHeap = false) {
    DecoderConfig config;
    std::memset(&config, 0, sizeof config);
    config.kind = 2;
    config.videoFormat.width = width;
    config.videoFormat.height = height;
    config.videoFormat.frameRate = 25;
    const size_t heapBefore = HeapInUse();
    Run run;
    const double start = CpuSeconds();
    DecoderHandle decoder = table.createDecoder(&config, 0);
    MediaSample sample;
    std::memset(&sample, 0, sizeof sample);
    auto push = [&](const Bytes& piece) {
        sample.data = piece.data();
        sample.length = int32_t(piece.size());
        sample.timeCode = -1;
        table.putData(decoder, &sample);
        while (const DecodedFrame* frame = table.getFrame(decoder)) {
            run.pictures += frame->planeY != nullptr;
            if (measureHeap) run.peakHeap = std::max(run.peakHeap, HeapInUse() - heapBefore);
        }
        if (measureHeap) run.peakHeap = std::max(run.peakHeap, HeapInUse() - heapBefore);
    };
    for (const Bytes& piece : samples.pieces) push(piece);
    push(kSequenceEnd);
    table.destroyDecoder(decoder);
    run.seconds = CpuSeconds() - start;
    return run;
}

// (b): libmpeg2 on one buffer holding the whole stream and the end code.
// With measureHeap, an untimed run that samples the heap at every state.
Run Libmpeg2Directly(const Bytes& stream, bool measureHeap = false) {
    const size_t heapBefore = HeapInUse();
    Run run;
    const double start = CpuSeconds();
    mpeg2dec_t* decoder = mpeg2_init();
    const mpeg2_info_t* info = mpeg2_info(decoder);
    mpeg2_buffer(decoder, const_cast<uint8_t*>(stream.data()),
                 const_cast<uint8_t*>(stream.data() + stream.size()));
    for (;;) {
        const mpeg2_state_t state = mpeg2_parse(decoder);
        if (state == STATE_BUFFER) break;
        if ((state == STATE_SLICE || state == STATE_END || state == STATE_INVALID_END) &&
            info->display_fbuf != nullptr) {
            ++run.pictures;
        }
        if (measureHeap) run.peakHeap = std::max(run.peakHeap, HeapInUse() - heapBefore);
    }
    mpeg2_close(decoder);
    run.seconds = CpuSeconds() - start;
    return run;
}

struct StreamSize {
    int width = 0, height = 0;
};

StreamSize SizeOf(const Bytes& stream) {
    for (const StartCodeAt& code : StartCodes(stream)) {
        const size_t body = code.offset + 4;
        SequenceHeader header;
        if (code.code == kSequenceHeaderCode &&
            ReadSequenceHeader(stream.data() + body, stream.size() - body, &header)) {
            return {header.horizontalSizeValue, header.verticalSizeValue};
        }
    }
    return {};
}

// ffmpeg's own decoder on one thread, as a reference line: pictures per CPU
// second, or 0 when ffmpeg is not installed.
double FfmpegPicturesPerSecond(const std::string& file) {
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) return 0;
    const std::string command = "ffmpeg -hide_banner -nostats -benchmark -threads 1 -i '" + file +
                                "' -f null - 2>&1";
    FILE* output = popen(command.c_str(), "r");
    if (output == nullptr) return 0;
    char line[512];
    int frames = 0;
    double user = 0, system = 0;
    while (std::fgets(line, sizeof line, output)) {
        int n;
        if (std::sscanf(line, "frame= %d", &n) == 1) frames = n;
        std::sscanf(line, "bench: utime=%lfs stime=%lfs", &user, &system);
    }
    pclose(output);
    return user + system > 0 ? frames / (user + system) : 0;
}

double Target(const Samples& samples, const StreamSize& size) {
    if (size.width % 16 != 0) return 1.10;
    return samples.name == "188 B" ? 1.05 : 1.02;
}

}  // namespace

int main(int argc, char** argv) {
    std::string plugin;
    int rounds = 9;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--plugin" && i + 1 < argc) plugin = argv[++i];
        else if (argument == "--rounds" && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
        else files.push_back(argument);
    }
    void* library = dlopen(plugin.c_str(), RTLD_NOW);
    if (library == nullptr || files.empty()) {
        std::fprintf(stderr, "usage: decode_bench --plugin PATH [--rounds N] STREAM...\n%s\n",
                     library == nullptr ? dlerror() : "");
        return 2;
    }
    auto getArray = reinterpret_cast<GetDecoderInfoArrayFunction>(dlsym(library, "GetDecoderInfoArray"));
    const DecoderInfo& table = getArray()[0];

    std::printf("%-22s %-8s %10s %10s %9s %8s %12s %10s  %s\n", "stream", "sample", "(a) pic/s",
                "(b) pic/s", "(a)/(b)", "target", "ns/sample", "extra KiB", "memory bound KiB");
    bool allMet = true;
    for (const std::string& file : files) {
        std::ifstream in(file, std::ios::binary);
        Bytes stream((std::istreambuf_iterator<char>(in)), {});
        const StreamSize size = SizeOf(stream);
        const std::string name = file.substr(file.rfind('/') + 1);
        Bytes whole = stream;
        whole.insert(whole.end(), kSequenceEnd.begin(), kSequenceEnd.end());

        std::vector<Samples> splits = {FixedSize(stream, 188, "188 B"),
                                       FixedSize(stream, 4096, "4 KiB"),
                                       FixedSize(stream, 65536, "64 KiB"),
                                       OnePicturePerSample(stream)};
        ThroughPlugin(table, splits[1], size.width, size.height);  // warm-up, first use
        for (const Samples& samples : splits) {
            Run a, b;
            std::vector<double> ratios;
            for (int round = 0; round < rounds; ++round) {
                const Run ra = ThroughPlugin(table, samples, size.width, size.height);
                const Run rb = Libmpeg2Directly(whole);
                ratios.push_back(ra.seconds / rb.seconds);
                if (ra.seconds < a.seconds) a = ra;
                if (rb.seconds < b.seconds) b = rb;
            }
            std::sort(ratios.begin(), ratios.end());
            a.peakHeap = ThroughPlugin(table, samples, size.width, size.height, true).peakHeap;
            b.peakHeap = Libmpeg2Directly(whole, true).peakHeap;
            const double ratio = ratios[ratios.size() / 2];
            if (a.pictures != b.pictures) {
                std::printf("%s: (a) gave %zu pictures, (b) %zu\n", name.c_str(), a.pictures, b.pictures);
                allMet = false;
            }
            const double nsPerSample = (ratio - 1) * b.seconds * 1e9 / double(samples.pieces.size() + 1);
            const long extra = (long(a.peakHeap) - long(b.peakHeap)) / 1024;
            // 2 MiB plus the input held: a sample in the ring buffer, which
            // grows to three times what it must take, and in the work buffer.
            const long bound = long(4 * samples.largest + (2 << 20)) / 1024;
            const double target = Target(samples, size);
            const bool met = ratio <= target && extra <= bound;
            allMet &= met;
            std::printf("%-22s %-8s %10.1f %10.1f %9.3f %8.2f %12.1f %10ld  %ld%s\n", name.c_str(),
                        samples.name.c_str(), a.pictures / a.seconds, b.pictures / b.seconds, ratio,
                        target, nsPerSample, extra, bound, met ? "" : "  MISSED");
        }
        const double ffmpeg = FfmpegPicturesPerSecond(file);
        if (ffmpeg > 0) std::printf("%-22s %-8s %10.1f   (ffmpeg -threads 1, for reference)\n", name.c_str(), "file", ffmpeg);
    }
    std::printf("%s\n", allMet ? "every target met" : "some targets missed");
    return 0;
}
