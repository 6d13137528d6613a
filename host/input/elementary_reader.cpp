#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/input/input_reader.h"

namespace {

class ElementaryReader : public InputReader {
public:
    ElementaryReader(FILE* file, long size, int sampleSize)
        : file(file), size(size), sampleSize(sampleSize) {}
    ~ElementaryReader() override { std::fclose(file); }

    bool Next(InputPacket* packet) override {
        packet->bytes.resize(sampleSize);
        const size_t count = std::fread(packet->bytes.data(), 1, sampleSize, file);
        packet->bytes.resize(count);
        packet->timeCode = -1;
        read += long(count);
        return count > 0;
    }

    double Progress() const override { return size > 0 ? double(read) / double(size) : 1.0; }

private:
    FILE* file;
    long size;
    int sampleSize;
    long read = 0;
};

}  // namespace

std::unique_ptr<InputReader> OpenElementaryStream(const std::string& path, int sampleSize,
                                                  std::string* error) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        *error = "cannot open " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    return std::unique_ptr<InputReader>(new ElementaryReader(file, size, sampleSize));
}
