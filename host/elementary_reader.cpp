/*
 * Opens an input as a raw video stream or as a container, and reads raw streams in pieces of a
 * fixed size. The choice rests on the first bytes of the file, then on its extension; whatever
 * neither settles goes to the container reader. The pieces take no account of where pictures
 * begin, and carry no time codes.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/input_reader.h"

namespace {

// Owns the file from construction on and closes it when destroyed.
class ElementaryReader : public InputReader {
public:
    ElementaryReader(FILE* file, long size, int sampleSize)
        : file(file), size(size), sampleSize(sampleSize) {}
    ~ElementaryReader() override { std::fclose(file); }

    bool Next(InputPacket* packet) override {
        // Reads straight into the packet and then cuts it to what arrived. With a sample size of
        // 16384, a file of 40000 bytes gives 16384, 16384 and 7232 bytes, then false. A read error
        // ends the input in the same way.
        packet->bytes.resize(sampleSize);
        const size_t count = std::fread(packet->bytes.data(), 1, sampleSize, file);
        packet->bytes.resize(count);
        packet->timeCode = -1;
        read += long(count);
        return count > 0;
    }

    // A size of 0, or the -1 of a failed ftell, counts as complete, which also avoids a division
    // by zero.
    double Progress() const override { return size > 0 ? double(read) / double(size) : 1.0; }

private:
    FILE* file;
    long size;
    int sampleSize;
    long read = 0;
};

// The extension must be given in lower case with its dot. Only the path's letters are lowered, so
// "CLIP.M2V" matches ".m2v".
bool HasExtension(const std::string& path, const char* extension) {
    const size_t length = std::strlen(extension);
    if (path.size() < length) return false;
    for (size_t i = 0; i < length; ++i) {
        char c = path[path.size() - length + i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != extension[i]) return false;
    }
    return true;
}

}  // namespace

std::unique_ptr<InputReader> OpenElementaryStream(const std::string& path, int sampleSize,
                                                  std::string* error) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        *error = "cannot open " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    // Finds the size by going to the end, then returns to the start so that the first read gets
    // the first byte.
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    return std::unique_ptr<InputReader>(new ElementaryReader(file, size, sampleSize));
}

std::unique_ptr<InputReader> OpenInput(const std::string& path, int sampleSize,
                                       std::string* error) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        *error = "cannot open " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    // A stream may begin with zero bytes before its first start code.
    uint8_t start[4096];
    const size_t got = std::fread(start, 1, sizeof start, file);
    // Tells a failed read from a short file, which is allowed. On Linux, for example, a directory
    // can be opened but not read.
    const bool readable = !std::ferror(file);
    // Closed here because either way of opening below opens the path again for itself.
    std::fclose(file);
    if (!readable) {
        *error = "cannot read " + path;
        return nullptr;
    }
    size_t zeros = 0;
    while (zeros < got && start[zeros] == 0) ++zeros;
    // Accepts extra zeros before the start code: for 00 00 00 01 B3, zeros is 3, and bytes 3 and 4
    // are 1 and 0xB3. The test against got keeps both lookups within what was read.
    const bool sequenceHeaderFirst =
        zeros >= 2 && zeros + 1 < got && start[zeros] == 1 && start[zeros + 1] == 0xB3;
    if (sequenceHeaderFirst || HasExtension(path, ".m1v") || HasExtension(path, ".m2v") ||
        HasExtension(path, ".mpv")) {
        return OpenElementaryStream(path, sampleSize, error);
    }
    // The caller's error text must be empty on entry: if it is still empty after a null result,
    // the build has no container support.
    std::unique_ptr<InputReader> container = OpenContainer(path, error);
    if (container == nullptr && error->empty()) {
        *error = path + " is not an MPEG video elementary stream, and this build reads no "
                        "containers (program or transport streams)";
    }
    return container;
}
