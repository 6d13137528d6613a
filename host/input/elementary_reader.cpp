// A raw elementary stream, read in samples of a fixed size. It has no times
// of its own, so a seek goes by its bit rate, to a header a decoder can
// start at.
#include <algorithm>
#include <vector>

#include "host/input/input_reader.h"

namespace {

constexpr int64_t kUnitsPerSecond = 10000000;  // 100 ns
// How far back from the byte position of the time sought each look for a
// header reaches.
constexpr int64_t kSearchWindow = 65536;

bool IsSequenceOrGop(const uint8_t* b) {
    return b[0] == 0 && b[1] == 0 && b[2] == 1 && (b[3] == 0xB3 || b[3] == 0xB8);
}

class ElementaryReader : public InputReader {
public:
    ElementaryReader(std::unique_ptr<InputFile> input, int sampleSize)
        : input(std::move(input)), sampleSize(sampleSize) {}

    bool Next(InputPacket* packet) override {
        packet->bytes.resize(sampleSize);
        packet->bytes.resize(input->Read(packet->bytes.data(), packet->bytes.size()));
        packet->timeCode = -1;
        return !packet->bytes.empty();
    }

    double Progress() const override {
        const int64_t size = input->Size();
        return size > 0 ? double(input->Position()) / double(size) : 1.0;
    }

    int64_t StartTime() const override { return startTime; }

    // The byte position the bit rate gives for the time, back to the last
    // sequence header or GOP at or before it; the samples from there start
    // at the time the bit rate gives for that header, on the frame grid
    // that the pictures from the file's start are on.
    bool Seek(int64_t time, const SequenceTraits& traits, std::string* error) override {
        if (!input->CanSeek()) {
            *error = input->Name() + " cannot seek, and a raw stream is entered by byte position";
            return false;
        }
        if (traits.bitRate <= 0) {
            *error = input->Name() + " has a variable bit rate, and a raw stream is entered by the "
                                     "byte position its bit rate gives";
            return false;
        }
        const double bytesPerUnit = double(traits.bitRate) / 8 / kUnitsPerSecond;
        const int64_t goal = std::min(int64_t(double(time) * bytesPerUnit), input->Size());
        const int64_t header = LastHeaderAtOrBefore(goal);
        if (header < 0 || !input->Seek(header)) {
            *error = "cannot read " + input->Name();
            return false;
        }
        startTime = int64_t(double(header) / bytesPerUnit);
        const Rate rate = traits.frameRate;
        if (rate.numerator > 0) {
            const int64_t frame = kUnitsPerSecond * rate.denominator / rate.numerator;
            startTime -= startTime % frame;
        }
        return true;
    }

private:
    // The offset of the last sequence header or GOP start code that begins
    // at or before position, else 0 (the start); -1 when reading fails.
    int64_t LastHeaderAtOrBefore(int64_t position) {
        std::vector<uint8_t> window;
        for (int64_t end = position; end > 0;) {
            const int64_t from = std::max<int64_t>(0, end - kSearchWindow);
            // 3 bytes beyond end, for a start code that begins at end.
            window.resize(size_t(end - from + 3));
            if (!input->Seek(from)) return -1;
            window.resize(input->Read(window.data(), window.size()));
            if (input->ReadError() != 0) return -1;
            for (size_t i = std::min(window.size(), size_t(end - from) + 4); i >= 4; --i) {
                if (IsSequenceOrGop(window.data() + i - 4)) return from + int64_t(i) - 4;
            }
            end = from;
        }
        return 0;
    }

    std::unique_ptr<InputFile> input;
    int sampleSize;
    int64_t startTime = 0;
};

}  // namespace

std::unique_ptr<InputReader> OpenElementaryStream(std::unique_ptr<InputFile> input,
                                                  int sampleSize) {
    return std::unique_ptr<InputReader>(new ElementaryReader(std::move(input), sampleSize));
}
