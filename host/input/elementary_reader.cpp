// A raw elementary stream, read in samples of a fixed size. It has no times
// of its own: a seek counts its pictures from its start to find the key
// frame to enter at, and the time the full decode gives it.
#include "host/input/entry_search.h"
#include "host/input/input_reader.h"

namespace {

constexpr int64_t kUnitsPerSecond = 10000000;  // 100 ns

class ElementaryReader : public InputReader {
public:
    ElementaryReader(std::unique_ptr<InputFile> input, int sampleSize)
        : input(std::move(input)), sampleSize(sampleSize) {}

    bool Next(InputPacket* packet) override {
        packet->bytes.resize(size_t(sampleSize));
        packet->bytes.resize(input->Read(packet->bytes.data(), packet->bytes.size()));
        packet->timeCode = entryTime;
        entryTime = -1;
        return !packet->bytes.empty();
    }

    double Progress() const override {
        const int64_t size = input->Size();
        return size > 0 ? double(input->Position()) / double(size) : -1;
    }

    // A seek enters at an I picture shown at or before the time: the
    // pictures returned before it are shown before the time too.
    bool EntersAtKeyFrames() const override { return true; }
    int64_t StartTime() const override { return 0; }

    // At the entry the count of the stream's pictures gives for the time;
    // the first sample from there carries the time of the first picture the
    // decoder will return, on the frame grid the plug-in stamps the whole
    // stream on (its frame duration in whole 100 ns units).
    bool CanSeek() const override { return input->CanSeek(); }

    bool Seek(int64_t time, const SequenceTraits& traits, std::string* error) override {
        if (!input->CanSeek()) {
            *error = input->Name() + " cannot seek";
            return false;
        }
        const Rate rate = traits.frameRate;
        if (rate.numerator <= 0) {
            *error = input->Name() + " has a reserved frame rate code, which gives no times";
            return false;
        }
        const int64_t frame = kUnitsPerSecond * rate.denominator / rate.numerator;
        StreamEntry entry;
        if (!FindEntry(*input, time, frame, &entry)) {
            *error = "cannot read " + input->Name();
            return false;
        }
        headers.resize(size_t(entry.headersSize));
        if (!input->Seek(entry.headersOffset) ||
            input->Read(headers.data(), headers.size()) != headers.size() ||
            !input->Seek(entry.offset)) {
            *error = "cannot read " + input->Name();
            return false;
        }
        entryTime = entry.count * frame;
        return true;
    }

    // The sequence header in force at the entry, with its extensions and
    // the start code after them, which makes libmpeg2 take it in.
    bool EntryHeaders(std::vector<uint8_t>* out) const override {
        *out = headers;
        return true;
    }

private:
    std::unique_ptr<InputFile> input;
    int sampleSize;
    int64_t entryTime = -1;  // for the next sample, the first after a seek
    std::vector<uint8_t> headers;  // in force at the entry
};

}  // namespace

std::unique_ptr<InputReader> OpenElementaryStream(std::unique_ptr<InputFile> input,
                                                  int sampleSize) {
    return std::unique_ptr<InputReader>(new ElementaryReader(std::move(input), sampleSize));
}
