// Opens the input once, and tells raw elementary streams from containers
// by their first bytes and their name.
#include <algorithm>
#include <cstring>

#include "host/input/input_reader.h"
#include "syntax/start_code_scan.h"
#include "syntax/start_codes.h"

namespace {

// Matches the end of path without regard to ASCII case. Only path is lowered, so extension must be
// given in lower case: "A.M2V" matches ".m2v".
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
    const uint8_t* const end = bytes + size;
    uint32_t state = kFreshScan;
    const uint8_t* after = FindStartCode(bytes, end, &state);
    // FindStartCode leaves after just past the code byte, so the 00 00 01 prefix begins at after -
    // 4 and only zeros may come before it. A code that ends the peeked bytes is refused too, since
    // the byte after it is read below.
    if (!StartCodeFound(state) || after == end ||
        std::any_of(bytes, after - 4, [](uint8_t byte) { return byte != 0; })) {
        return Start::kOther;
    }
    const uint8_t code = after[-1], next = after[0];
    if (code == kSequenceHeaderCode) return Start::kMpegSequence;
    // An HEVC NAL header is two bytes, with the type in bits 1 to 6 of the first: 0x42 gives 33,
    // an SPS.
    const int hevcType = (code >> 1) & 0x3F;
    if ((code & 0x81) == 0 && next == 0x01 && (hevcType >= 32 && hevcType <= 35)) {
        return Start::kHevc;  // VPS, SPS, PPS, delimiter
    }
    // H.264 keeps the type in the low five bits: 0x67 gives 7.
    const int h264Type = code & 0x1F;
    if ((code & 0x80) == 0 && ((h264Type == 7 && code != 0x07) || code == 0x09)) {
        return Start::kH264;  // SPS (never with nal_ref_idc 0, unlike slice 7), delimiter
    }
    return Start::kOther;
}

}  // namespace

std::unique_ptr<InputReader> OpenInput(const std::string& path, const StreamChoice& choice,
                                       int sampleSize, std::string* error) {
    std::unique_ptr<InputFile> input = InputFile::Open(path, error);
    if (input == nullptr) return nullptr;
    // A copy, because the messages below still need the name after input has been moved away.
    const std::string name = input->Name();
    const std::vector<uint8_t>& start = input->Peek(4096);
    // Checked before the bytes are judged, or a failed read would pass for an input without a
    // start code.
    if (input->ReadError() != 0) {
        *error = "cannot read " + name + ": " + std::strerror(input->ReadError());
        return nullptr;
    }
    const Start first = FirstStartCode(start.data(), start.size());
    // Tested before the name, so an H.264 stream called .m2v is refused as well.
    if (first == Start::kH264 || first == Start::kHevc) {
        *error = name + " is an " + (first == Start::kH264 ? "H.264" : "HEVC") +
                 " elementary stream, not MPEG-1/2 video";
        return nullptr;
    }
    // The extension decides only where the first bytes were not recognised.
    if (first == Start::kMpegSequence || NamedMpegVideo(path)) {
        if (choice.Any()) {
            *error = name + " is an elementary stream: --stream, --pid and --program choose "
                            "among the streams of a program or transport stream";
            return nullptr;
        }
        return OpenElementaryStream(std::move(input), sampleSize);
    }
    std::unique_ptr<InputReader> container = OpenContainer(std::move(input), choice, error);
    // A reason already in *error is kept; an empty one means there is no demuxer.
    if (container == nullptr && error->empty()) {
        *error = name + " is not an MPEG video elementary stream, and this build reads no "
                        "containers (program or transport streams)";
    }
    return container;
}
