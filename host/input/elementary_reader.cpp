// A raw elementary stream, read in samples of a fixed size.
#include "host/input/input_reader.h"

namespace {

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

    int64_t StartTime() const override { return 0; }

private:
    std::unique_ptr<InputFile> input;
    int sampleSize;
};

}  // namespace

std::unique_ptr<InputReader> OpenElementaryStream(std::unique_ptr<InputFile> input,
                                                  int sampleSize) {
    return std::unique_ptr<InputReader>(new ElementaryReader(std::move(input), sampleSize));
}
