// Tells raw elementary streams from containers by their first bytes and
// their name.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/input/input_reader.h"

namespace {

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

bool NamedMpegVideo(const std::string& path) {
    return HasExtension(path, ".m1v") || HasExtension(path, ".m2v") || HasExtension(path, ".mpv");
}

enum class Start { kMpegSequence, kH264, kHevc, kOther };

// What the first start code after any zero bytes begins: a sequence header,
// or the parameter sets or access unit delimiter an H.264 or HEVC stream
// starts with.
Start FirstStartCode(const uint8_t* bytes, size_t size) {
    size_t zeros = 0;
    while (zeros < size && bytes[zeros] == 0) ++zeros;
    if (zeros < 2 || zeros + 2 >= size || bytes[zeros] != 1) return Start::kOther;
    const uint8_t code = bytes[zeros + 1], next = bytes[zeros + 2];
    if (code == 0xB3) return Start::kMpegSequence;
    const int hevcType = (code >> 1) & 0x3F;
    if ((code & 0x81) == 0 && next == 0x01 && (hevcType >= 32 && hevcType <= 35)) {
        return Start::kHevc;  // VPS, SPS, PPS, delimiter
    }
    const int h264Type = code & 0x1F;
    if ((code & 0x80) == 0 && ((h264Type == 7 && code != 0x07) || code == 0x09)) {
        return Start::kH264;  // SPS (never with nal_ref_idc 0, unlike slice 7), delimiter
    }
    return Start::kOther;
}

}  // namespace

std::unique_ptr<InputReader> OpenInput(const std::string& path, const StreamChoice& choice,
                                       int sampleSize, std::string* error) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        *error = "cannot open " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    uint8_t start[4096];
    const size_t got = std::fread(start, 1, sizeof start, file);
    const int readError = std::ferror(file) ? errno : 0;
    std::fclose(file);
    if (readError != 0) {
        *error = "cannot read " + path + ": " + std::strerror(readError);
        return nullptr;
    }
    const Start first = FirstStartCode(start, got);
    if (first == Start::kH264 || first == Start::kHevc) {
        *error = path + " is an " + (first == Start::kH264 ? "H.264" : "HEVC") +
                 " elementary stream, not MPEG-1/2 video";
        return nullptr;
    }
    if (first == Start::kMpegSequence || NamedMpegVideo(path)) {
        if (choice.Any()) {
            *error = path + " is an elementary stream: --stream, --pid and --program choose "
                            "among the streams of a program or transport stream";
            return nullptr;
        }
        return OpenElementaryStream(path, sampleSize, error);
    }
    std::unique_ptr<InputReader> container = OpenContainer(path, choice, error);
    if (container == nullptr && error->empty()) {
        *error = path + " is not an MPEG video elementary stream, and this build reads no "
                        "containers (program or transport streams)";
    }
    return container;
}
