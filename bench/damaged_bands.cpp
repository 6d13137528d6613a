// Band decoding on damaged input, measured: random damaged decodes of the
// streams given, each decoded once on one band and several times on each
// fixed band count, and how their pictures compare.
//
// Each decode is made from one seed (the tool's seed and the decode's
// number), so that any one of them can be run again alone (--only N):
//   whole    a stream as it is (the control: it must differ nowhere)
//   join     a stream up to a random byte, then another from a random byte
//   noise    1 to 4 bursts of 1 to 256 random bytes over a stream
//   reset    a stream, the decoder reset before 1 to 3 random samples
// Every decode is pushed in samples of random sizes (1 byte to 64 KiB,
// even on a log scale), every third with a time code, and ends with a
// sequence end code. Each input is used up to its last picture start code
// before --cap bytes.
//
// For each count it prints how many decodes differ from one band's, how
// many of those in pixels only (the same number of pictures, sizes, times,
// durations, repeats and key marks), how many give other pictures from run
// to run, and again how many of those in pixels only. With --list, every
// decode that differs, with the macroblock rows whose pixels differ in its
// first picture that does. It fails (exit 1) when a whole stream, reset or
// not, differs at all, or one band from itself.
//
// The causes were told apart with local changes, not kept
// (docs/threads-and-bands.md has the figures): BandPace::Learn learning
// nothing, so that the cut is the same on every run;
// SequenceDecoders::ParseSlices calling DecodeBand for each band in turn, in
// order and in reverse, instead of the pool; and a libmpeg2 (loaded through
// LD_LIBRARY_PATH) whose mpeg2_parse counts, after each mpeg2_slice, a slice
// whose last row (v_offset / 16, plus one where offset > 0) reaches
// first_decode_slice + nb_decode_slices below 0xb0, with this tool changed
// to read that count (dlsym) before and after each count's runs.
//
// Usage: damaged_bands [--decodes N] [--runs R] [--seed S] [--counts 4,2]
//                      [--cap BYTES] [--only N] [--list] STREAM...
// Streams that do not begin with a sequence header are left out.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "decoder/mpeg_decoder.h"
#include "syntax/start_codes.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Stream {
    std::string path;
    Bytes bytes;
};

enum Kind { kWhole, kJoin, kNoise, kReset, kKinds };
const char* const kKindNames[kKinds] = {"whole", "join", "noise", "reset"};

struct DamagedDecode {
    Kind kind;
    std::string what;
    Bytes bytes;
    std::vector<size_t> sampleEnds;
    std::vector<bool> resetBefore;  // per sample
};

// A returned picture: its record, and a hash of each 16 luma rows with
// their chroma rows.
struct Shown {
    int width, height, keyFrame;
    int64_t time;
    int32_t duration;
    bool repeat;
    std::vector<uint64_t> rows;

    bool SameRecord(const Shown& other) const {
        return width == other.width && height == other.height && keyFrame == other.keyFrame &&
               time == other.time && duration == other.duration && repeat == other.repeat;
    }
};
using Pictures = std::vector<Shown>;

uint64_t Fnv(const uint8_t* data, size_t size, uint64_t hash) {
    for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 0x100000001b3ull;
    return hash;
}

Shown Read(const DecodedFrame& frame, bool repeat) {
    Shown shown{frame.width, frame.height, frame.keyFrame, frame.presentationTime, frame.duration, repeat, {}};
    const int chromaHeight = (frame.height + 1) / 2;
    for (int top = 0; top < frame.height; top += 16) {
        uint64_t hash = 0xcbf29ce484222325ull;
        for (int y = top; y < std::min(frame.height, top + 16); ++y) {
            hash = Fnv(frame.planeY + size_t(y) * frame.widthY, size_t(frame.width), hash);
        }
        for (int y = top / 2; y < std::min(chromaHeight, top / 2 + 8); ++y) {
            hash = Fnv(frame.planeU + size_t(y) * frame.widthU, size_t(frame.widthU), hash);
            hash = Fnv(frame.planeV + size_t(y) * frame.widthV, size_t(frame.widthV), hash);
        }
        shown.rows.push_back(hash);
    }
    return shown;
}

Pictures Decode(const DamagedDecode& decode, int bands) {
    DecoderConfig config{};
    config.kind = 2;
    config.videoFormat.width = 720;
    config.videoFormat.height = 576;
    config.videoFormat.frameRate = 25;
    MpegDecoder decoder(config, BandSetting{bands});
    Pictures pictures;
    const auto drain = [&] {
        for (;;) {
            const bool repeat = decoder.RepeatPending();
            const DecodedFrame* frame = decoder.GetNextFrame();
            if (frame == nullptr) return;
            pictures.push_back(Read(*frame, repeat));
        }
    };
    size_t start = 0;
    for (size_t i = 0; i < decode.sampleEnds.size(); ++i) {
        if (decode.resetBefore[i]) decoder.Reset();
        const size_t end = decode.sampleEnds[i];
        decoder.AddData(decode.bytes.data() + start, int32_t(end - start), i % 3 == 0 ? int64_t(i) * 13000 : -1);
        drain();
        start = end;
    }
    return pictures;
}

bool SameRecords(const Pictures& a, const Pictures& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (!a[i].SameRecord(b[i])) return false;
    }
    return true;
}

bool Same(const Pictures& a, const Pictures& b) {
    if (!SameRecords(a, b)) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].rows != b[i].rows) return false;
    }
    return true;
}

// "picture 7 of 40, rows 12-13 21 of 36": where a and b first differ.
std::string WhereDiffering(const Pictures& a, const Pictures& b) {
    if (!SameRecords(a, b)) return a.size() == b.size() ? "records" : "picture count";
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].rows == b[i].rows) continue;
        std::string rows;
        for (size_t row = 0; row < a[i].rows.size(); ++row) {
            if (a[i].rows[row] == b[i].rows[row]) continue;
            size_t last = row;
            while (last + 1 < a[i].rows.size() && a[i].rows[last + 1] != b[i].rows[last + 1]) ++last;
            rows += " " + std::to_string(row) + (last > row ? "-" + std::to_string(last) : "");
            row = last;
        }
        return "picture " + std::to_string(i) + " of " + std::to_string(a.size()) + ", rows" + rows + " of " +
               std::to_string(a[i].rows.size());
    }
    return "";
}

// The stream up to its last picture start code before `cap` bytes (whole
// when shorter).
Bytes UpToPictureBefore(Bytes bytes, size_t cap) {
    if (bytes.size() <= cap) return bytes;
    for (size_t at = cap - 4; at > 0; --at) {
        if (bytes[at] == 0 && bytes[at + 1] == 0 && bytes[at + 2] == 1 && bytes[at + 3] == kPictureStartCode) {
            bytes.resize(at);
            return bytes;
        }
    }
    bytes.resize(cap);
    return bytes;
}

DamagedDecode Make(const std::vector<Stream>& streams, uint64_t seed) {
    std::mt19937_64 random(seed);
    const auto below = [&](size_t n) { return size_t(random() % n); };
    DamagedDecode decode;
    decode.kind = Kind(below(kKinds));
    const Stream& first = streams[below(streams.size())];
    decode.what = first.path;
    decode.bytes = first.bytes;
    if (decode.kind == kJoin) {
        const Stream& second = streams[below(streams.size())];
        const size_t cut = below(first.bytes.size());
        const size_t from = below(second.bytes.size());
        decode.bytes.resize(cut);
        decode.bytes.insert(decode.bytes.end(), second.bytes.begin() + long(from), second.bytes.end());
        decode.what += " to " + std::to_string(cut) + ", " + second.path + " from " + std::to_string(from);
    } else if (decode.kind == kNoise) {
        const size_t bursts = 1 + below(4);
        for (size_t burst = 0; burst < bursts; ++burst) {
            const size_t at = below(decode.bytes.size());
            const size_t size = std::min(1 + below(256), decode.bytes.size() - at);
            for (size_t i = 0; i < size; ++i) decode.bytes[at + i] = uint8_t(random());
            decode.what += " noise " + std::to_string(at) + "+" + std::to_string(size);
        }
    }
    static const uint8_t kEnd[] = {0, 0, 1, kSequenceEndCode};
    decode.bytes.insert(decode.bytes.end(), kEnd, kEnd + 4);
    std::uniform_real_distribution<double> logSize(0, std::log(65536.0));
    for (size_t end = 0; end < decode.bytes.size();) {
        end = std::min(decode.bytes.size(), end + size_t(std::exp(logSize(random))));
        decode.sampleEnds.push_back(end);
    }
    decode.resetBefore.assign(decode.sampleEnds.size(), false);
    if (decode.kind == kReset) {
        const size_t resets = 1 + below(3);
        for (size_t reset = 0; reset < resets; ++reset) {
            const size_t sample = below(decode.sampleEnds.size());
            decode.resetBefore[sample] = true;
            decode.what += " reset before sample " + std::to_string(sample);
        }
    }
    decode.what += ", " + std::to_string(decode.sampleEnds.size()) + " samples";
    return decode;
}

struct Tally {
    long decodes = 0;
    long fromOne = 0, fromOnePixelsOnly = 0;
    long runToRun = 0, runToRunPixelsOnly = 0;
    size_t mostResults = 1;

    void Print(const char* name) const {
        std::printf("  %-6s %5ld decodes: %4ld differ from one band (%4ld in pixels only), %4ld from run to run "
                    "(%4ld in pixels only), at most %zu results\n",
                    name, decodes, fromOne, fromOnePixelsOnly, runToRun, runToRunPixelsOnly, mostResults);
    }
};

std::vector<int> ParseCounts(const char* text) {
    std::vector<int> counts;
    for (const char* at = text; *at != '\0';) {
        char* end = nullptr;
        const long count = std::strtol(at, &end, 10);
        if (end == at || count < 2 || count > SequenceDecoders::kMaxBands) return {};
        counts.push_back(int(count));
        at = *end == ',' ? end + 1 : end;
    }
    return counts;
}

}  // namespace

int main(int argc, char** argv) {
    long decodes = 1000;
    int runs = 5;
    uint64_t seed = 1;
    long only = -1;
    size_t cap = 512 * 1024;
    bool list = false;
    std::vector<int> counts{4, 2};
    std::vector<Stream> streams;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--decodes" && hasValue) {
            decodes = std::atol(argv[++i]);
        } else if (arg == "--runs" && hasValue) {
            runs = std::max(2, std::atoi(argv[++i]));
        } else if (arg == "--seed" && hasValue) {
            seed = std::strtoull(argv[++i], nullptr, 10);
        } else if (arg == "--only" && hasValue) {
            only = std::atol(argv[++i]);
        } else if (arg == "--cap" && hasValue) {
            cap = std::max<size_t>(4096, std::strtoull(argv[++i], nullptr, 10));
        } else if (arg == "--counts" && hasValue) {
            counts = ParseCounts(argv[++i]);
        } else if (arg == "--list") {
            list = true;
        } else {
            std::ifstream file(arg, std::ios::binary);
            Bytes bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
            if (bytes.size() > 4 && bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 1 &&
                bytes[3] == kSequenceHeaderCode) {
                streams.push_back(Stream{arg, UpToPictureBefore(std::move(bytes), cap)});
            }
        }
    }
    if (streams.empty() || counts.empty()) {
        std::fprintf(stderr,
                     "usage: damaged_bands [--decodes N] [--runs R] [--seed S] [--counts 4,2] [--cap BYTES] "
                     "[--only N] [--list] STREAM...\n");
        return 2;
    }

    // Whole streams, reset or not, must give one band's pictures, and one
    // band the same every time.
    bool failed = false;
    std::vector<Tally> all(counts.size());
    std::vector<std::vector<Tally>> byKind(counts.size(), std::vector<Tally>(kKinds));
    for (long n = only >= 0 ? only : 0; n < (only >= 0 ? only + 1 : decodes); ++n) {
        const DamagedDecode decode = Make(streams, seed * 1000003 + uint64_t(n));
        const Pictures one = Decode(decode, 1);
        bool faulty = false;
        if (!Same(one, Decode(decode, 1))) {
            std::printf("decode %ld: one band differs from itself\n", n);
            faulty = true;
        }
        for (size_t c = 0; c < counts.size(); ++c) {
            std::vector<Pictures> results;
            bool fromOne = false, fromOnePixelsOnly = true;
            bool runToRun = false, runToRunPixelsOnly = true;
            for (int run = 0; run < runs; ++run) {
                Pictures pictures = Decode(decode, counts[c]);
                if (!Same(pictures, one)) {
                    if (!fromOne && list) {
                        std::printf("decode %ld, %d bands, from one band: %s: %s\n", n, counts[c],
                                    WhereDiffering(pictures, one).c_str(), decode.what.c_str());
                    }
                    fromOne = true;
                    fromOnePixelsOnly = fromOnePixelsOnly && SameRecords(pictures, one);
                }
                if (!results.empty() && !Same(pictures, results[0])) {
                    if (!runToRun && list) {
                        std::printf("decode %ld, %d bands, run to run: %s: %s\n", n, counts[c],
                                    WhereDiffering(pictures, results[0]).c_str(), decode.what.c_str());
                    }
                    runToRun = true;
                    runToRunPixelsOnly = runToRunPixelsOnly && SameRecords(pictures, results[0]);
                }
                if (std::none_of(results.begin(), results.end(),
                                 [&](const Pictures& seen) { return Same(seen, pictures); })) {
                    results.push_back(std::move(pictures));
                }
            }
            faulty = faulty || ((decode.kind == kWhole || decode.kind == kReset) && (fromOne || runToRun));
            for (Tally* tally : {&all[c], &byKind[c][decode.kind]}) {
                ++tally->decodes;
                tally->fromOne += fromOne;
                tally->fromOnePixelsOnly += fromOne && fromOnePixelsOnly;
                tally->runToRun += runToRun;
                tally->runToRunPixelsOnly += runToRun && runToRunPixelsOnly;
                tally->mostResults = std::max(tally->mostResults, results.size());
            }
        }
        failed = failed || faulty;
    }
    for (size_t c = 0; c < counts.size(); ++c) {
        std::printf("%d bands, %d runs each, seed %llu, %zu streams:\n", counts[c], runs,
                    static_cast<unsigned long long>(seed), streams.size());
        all[c].Print("all");
        for (int kind = 0; kind < kKinds; ++kind) byKind[c][kind].Print(kKindNames[kind]);
    }
    if (failed) std::printf("FAILED: a whole stream differs from one band, or one band from itself\n");
    return failed ? 1 : 0;
}
