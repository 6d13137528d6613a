// The host's input on any bytes: its reader (raw elementary streams; program,
// transport and MXF streams through its libavformat custom I/O), its entry
// rule and times for --start, and its decode loop, with the plug-in linked
// in. Each input is decoded from its start, then entered at a --start the
// input gives, as the host's decode runs them.
//
// Input: a byte of options, two bytes (little-endian) of --start in units
// of 20 ms, then the file's bytes. Options: bits 0-2 the file name's
// extension (kExtensions: the demuxer, and the raw reader, go by it too),
// bit 3 whether there is a --start, bits 4-7 the raw reader's sample size
// (kSampleSizes).
// Aborts where the pictures the host would write show times running
// backwards (whatever times the container gives), where one written from
// a --start is shown before it, and, in a raw stream, where the pictures
// written from a --start are not those the decode from the start gives
// from that time on, with the same times and key marks (the entry found by the count of
// pictures, and the time it gives the entry, must agree with the decoder):
// all of them while the count is certain, else those it counted (where it
// stops, libmpeg2 shows pictures from records a decoder entered later
// never wrote; host/input/picture_count.h).
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <mpegvideo/decoder_info.h>

#include "host/decode_loop.h"
#include "host/input/input_reader.h"
#include "host/input/picture_count.h"
#include "host/input/sequence_search.h"
#include "host/input/start_code_feed.h"
#include "host/media_entry.h"
#include "host/seek_to_start.h"

// The media module's reader, linked in rather than loaded.
std::unique_ptr<InputReader> OpenContainer(std::unique_ptr<InputFile> input, const StreamChoice& choice,
                                           std::string* error) {
    return MediaOpenContainer(std::move(input), choice, error);
}

namespace {

const char* const kExtensions[8] = {"", ".ts", ".mpg", ".mxf", ".m2v", ".vob", ".m1v", ".bin"};
constexpr int kSampleSizes[16] = {1, 7, 188, 500, 2048, 4096, 16384, 16384,
                                  16384, 16384, 65536, 65536, 1 << 20, 3, 64, 1000};
constexpr int64_t kStartUnit = 200000;  // 20 ms in 100 ns units

struct Written {
    int64_t time;
    int keyFrame;
    bool operator==(const Written& other) const { return time == other.time && keyFrame == other.keyFrame; }
};

class Recorder : public PictureSink {
public:
    explicit Recorder(std::vector<Written>* written) : written(written) {}
    bool Add(const DecodedFrame& frame, int64_t, std::string*) override {
        written->push_back({frame.presentationTime, frame.keyFrame});
        return true;
    }
    bool Finish(std::string*) override { return true; }

private:
    std::vector<Written>* written;
};

// The file the host reads, in the shared-memory folder: a regular file
// that seeks, under a name whose extension the input chooses.
class TemporaryFile {
public:
    TemporaryFile(const uint8_t* bytes, size_t size, const char* extension)
        : path("/dev/shm/host_fuzzer_" + std::to_string(getpid()) + extension) {
        FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr || std::fwrite(bytes, 1, size, file) != size || std::fclose(file) != 0) std::abort();
    }
    ~TemporaryFile() { std::remove(path.c_str()); }
    const std::string path;
};

void Check(bool holds) {
    if (!holds) std::abort();
}

// What the host writes, from the start or from a --start (sought, at
// `start` from the input's start time); false where the host would not
// decode (no stream, no sequence header, no seek).
bool Decode(const std::string& path, int sampleSize, bool sought, int64_t start, std::vector<Written>* written,
            int64_t* startTime) {
    std::string error;
    std::unique_ptr<InputReader> reader = OpenInput(path, StreamChoice(), sampleSize, &error);
    if (reader == nullptr) return false;
    Lead lead;
    if (!FindFirstSequence(*reader, &lead)) return false;
    // As the host configures a decoder without its probe.
    const ContainerFacts facts = reader->Facts();
    DecoderConfig config;
    std::memset(&config, 0, sizeof config);
    config.kind = 2;
    config.videoFormat.width = lead.traits.width > 0 ? lead.traits.width : facts.width;
    config.videoFormat.height = lead.traits.height > 0 ? lead.traits.height : facts.height;
    Rate rate = lead.traits.frameRate;
    if (rate.numerator <= 0 && facts.rateNumerator > 0) rate = {facts.rateNumerator, facts.rateDenominator};
    config.videoFormat.frameRate = rate.numerator > 0 ? double(rate.numerator) / rate.denominator : 0;

    const DecoderInfo& decoder = GetDecoderInfoArray()[0];
    DecoderHandle handle = decoder.createDecoder(&config, 0);
    Check(handle != nullptr);
    PictureRange range;
    *startTime = reader->StartTime();
    bool decoded = true;
    if (sought) {
        range.sought = true;
        range.from = reader->StartTime() + start;
        decoded = SeekToStart(decoder, handle, *reader, lead, range.from, &error);
    }
    if (decoded) {
        std::vector<std::unique_ptr<PictureSink>> sinks;
        sinks.emplace_back(new Recorder(written));
        DecodeTally tally;
        decoded = DecodeAll(decoder, handle, *reader, lead, range, sinks, true, &tally, &error);
        Check(decoded && tally.pictures == int64_t(written->size()));
    }
    decoder.destroyDecoder(handle);
    for (size_t i = 1; i < written->size(); ++i) {
        const int64_t before = (*written)[i - 1].time, time = (*written)[i].time;
        Check(before < 0 || time < 0 || time >= before);
    }
    if (sought) {
        for (const Written& picture : *written) Check(picture.time >= range.from);
    }
    return decoded;
}

// The count of a raw stream's pictures, as the host makes it for --start:
// how many pictures it knows of, all of them while it is certain.
size_t CountedPictures(const uint8_t* bytes, size_t size) {
    PictureCount count;
    StartCodeFeed feed(count);
    feed.Add(bytes, size);
    feed.End();
    return count.Certain() ? SIZE_MAX : size_t(count.Returned());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const uint8_t options = data[0];
    const int64_t start = int64_t(data[1] | data[2] << 8) * kStartUnit;
    const TemporaryFile file(data + 3, size - 3, kExtensions[options & 7]);
    const int sampleSize = kSampleSizes[options >> 4];

    std::vector<Written> all;
    int64_t startTime = 0;
    if (!Decode(file.path, sampleSize, false, 0, &all, &startTime) || (options & 8) == 0) return 0;
    std::vector<Written> entered;
    int64_t enteredStartTime = 0;
    if (!Decode(file.path, sampleSize, true, start, &entered, &enteredStartTime)) return 0;
    // A raw stream, timed by the count of its pictures from its start.
    std::string error;
    std::unique_ptr<InputReader> reader = OpenInput(file.path, StreamChoice(), sampleSize, &error);
    if (reader == nullptr || reader->HasTimes()) return 0;
    const size_t counted = CountedPictures(data + 3, size - 3);
    std::vector<Written> expected;
    for (size_t i = 0; i < all.size() && i < counted; ++i) {
        if (all[i].time >= startTime + start) expected.push_back(all[i]);
    }
    if (counted == SIZE_MAX) Check(entered.size() == expected.size());
    Check(entered.size() >= expected.size() && std::equal(expected.begin(), expected.end(), entered.begin()));
    return 0;
}
