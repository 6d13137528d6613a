// The host's count of a raw stream's pictures (host/input/picture_count.h)
// against the decoder, on any bytes: the input is a raw elementary stream,
// decoded in 4096-byte samples and a sequence end code, as the host gives
// it. Aborts where the count, while it says it is certain, differs from the
// pictures MpegDecoder returns, or where a decoder entered at an entry (its
// headers, a reset, the bytes from there) does not return the full decode's
// pictures from the entry's count on, with its I picture at keyCount.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "decoder/mpeg_decoder.h"
#include "host/input/picture_count.h"
#include "host/input/start_code_feed.h"
#include "syntax/start_codes.h"

namespace {

constexpr size_t kSampleSize = 4096;
constexpr uint8_t kSequenceEnd[] = {0x00, 0x00, 0x01, kSequenceEndCode};
constexpr int64_t kFrame = 400000;  // 100 ns units, at the configured 25 fps

struct Shown {
    int64_t time;
    int keyFrame;
};

DecoderConfig Config() {
    DecoderConfig config{};
    config.kind = 2;
    config.videoFormat.frameRate = 25.0;
    return config;
}

void Push(MpegDecoder& decoder, const uint8_t* bytes, size_t size, int64_t timeCode,
          std::vector<Shown>* shown) {
    for (size_t at = 0; at < size; at += kSampleSize) {
        const size_t piece = std::min(kSampleSize, size - at);
        decoder.AddData(bytes + at, int32_t(piece), at == 0 ? timeCode : -1);
        while (const DecodedFrame* frame = decoder.GetNextFrame()) {
            if (shown != nullptr) shown->push_back({frame->presentationTime, frame->keyFrame});
        }
    }
}

// One libmpeg2 decoder, whose course the count follows: the band count
// chosen by itself varies with the machine's idle cores, and so would a run.
std::vector<Shown> Decode(const std::vector<uint8_t>& stream, const StreamEntry& entry) {
    MpegDecoder decoder(Config(), BandSetting{1, false});
    if (entry.headersSize > 0) {
        Push(decoder, stream.data() + entry.headersOffset, size_t(entry.headersSize), -1, nullptr);
    }
    decoder.Reset();
    std::vector<Shown> shown;
    // The stream holds the end code already.
    Push(decoder, stream.data() + entry.offset, stream.size() - size_t(entry.offset), entry.count * kFrame,
         &shown);
    return shown;
}

void Check(bool holds) {
    if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> stream(data, data + size);
    stream.insert(stream.end(), std::begin(kSequenceEnd), std::end(kSequenceEnd));

    PictureCount count(MpegDecoder::kMaxFrameBufferBytes);
    // As the host counts: the feed adds the sequence end the decoder is given.
    StartCodeFeed feed(count);
    feed.Add(data, size);
    feed.End();

    const std::vector<StreamEntry>& entries = count.Entries();
    if (entries.empty()) return 0;
    const std::vector<Shown> all = Decode(stream, StreamEntry());
    if (count.Certain()) Check(count.Returned() == int64_t(all.size()));
    // The stream's start, the first I picture and the last (entries decode
    // in full: a few per input keep the runs fast).
    for (size_t k : {size_t{0}, size_t{1}, entries.size() - 1}) {
        if (k >= entries.size()) continue;
        const StreamEntry& entry = entries[k];
        // The stream's start is no I picture's.
        if (k > 0) {
            Check(entry.count <= entry.keyCount && entry.keyCount < int64_t(all.size()));
            Check(all[size_t(entry.keyCount)].keyFrame == 1);
        }
        const std::vector<Shown> entered = Decode(stream, entry);
        // Where the count stops, so does what it knows of the pictures.
        const size_t known = count.Certain() ? entered.size() : size_t(count.Returned() - entry.count);
        if (count.Certain()) Check(int64_t(entered.size()) == int64_t(all.size()) - entry.count);
        Check(entered.size() >= known);
        for (size_t i = 0; i < known; ++i) {
            const Shown& expected = all[size_t(entry.count) + i];
            Check(entered[i].time == expected.time && entered[i].keyFrame == expected.keyFrame);
        }
    }
    return 0;
}
