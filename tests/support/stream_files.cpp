/*
 * Finds and loads the test streams, and alters their bytes for tests that need another ending or
 * picture size. Paths come from two directories fixed at build time, the second of which may be
 * absent. The altering functions take their bytes by value and return the changed copy.
 */
#include "tests/support/stream_files.h"

#include "tests/support/start_codes.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/stat.h>

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    // Reads raw bytes up to the end of the file, which the empty braces stand for; an empty file
    // gives an empty vector.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<uint8_t> Fixture(const std::string& name) {
    return ReadFile(std::string(MPEGVIDEO_FIXTURES) + "/" + name);
}

std::string SharedStreamsDir() {
    struct stat status;
    const std::string dir = MPEGVIDEO_SHARED_STREAMS;
    // `status` is filled only when stat succeeds, so the order of the two tests matters.
    return stat(dir.c_str(), &status) == 0 && S_ISDIR(status.st_mode) ? dir : "";
}

std::string StreamTestName(const std::string& path) {
    const size_t shared = path.find("/shared/streams/");
    // 16 is the length of the text searched for, so "/x/shared/streams/real/a.m2v" becomes
    // "real_a_m2v". A path without any slash is kept whole, since npos + 1 is 0.
    std::string name = shared != std::string::npos ? path.substr(shared + 16) : path.substr(path.rfind('/') + 1);
    for (char& c : name) {
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

std::vector<uint8_t> WithSequenceEnd(std::vector<uint8_t> bytes) {
    bytes.insert(bytes.end(), {0x00, 0x00, 0x01, kSequenceEndCode});
    return bytes;
}

std::vector<uint8_t> WithSequenceSize(std::vector<uint8_t> bytes, int width, int height) {
    for (const StartCodeAt& code : StartCodes(bytes)) {
        const size_t i = code.offset;
        // Offsets ascend, so once one code is too near the end all later ones are too.
        if (i + 10 >= bytes.size()) break;
        if (code.code == kSequenceHeaderCode) {
            // Both sizes are packed as 12 bits each: 720x576 (0x2D0, 0x240) gives the bytes 2D 02
            // 40.
            bytes[i + 4] = uint8_t((width & 0xFFF) >> 4);
            bytes[i + 5] = uint8_t((width & 15) << 4 | (height & 0xFFF) >> 8);
            bytes[i + 6] = uint8_t(height);
        } else if (code.code == kExtensionCode && (bytes[i + 4] >> 4) == kSequenceExtensionId) {
            // The extension holds the bits above the low 12, with the width's two split over two
            // bytes: width 4112 leaves 16 in the header and sets bit 7 of the second byte here.
            // The width must stay below 16384, as higher bits would reach the neighbouring fields.
            bytes[i + 5] = uint8_t((bytes[i + 5] & ~1) | (width >> 13));
            bytes[i + 6] = uint8_t((bytes[i + 6] & 0x1F) | ((width >> 12) & 1) << 7 |
                                   ((height >> 12) & 3) << 5);
        }
    }
    return bytes;
}

std::vector<std::string> ElementaryStreams() {
    namespace fs = std::filesystem;
    std::vector<std::string> fixtures, shared;
    for (const auto& entry : fs::directory_iterator(MPEGVIDEO_FIXTURES)) {
        const std::string extension = entry.path().extension().string();
        if (extension == ".m1v" || extension == ".m2v") fixtures.push_back(entry.path().generic_string());
    }
    const std::string dir = SharedStreamsDir();
    std::error_code error;
    if (!dir.empty()) {
        for (const auto& entry : fs::recursive_directory_iterator(dir, error)) {
            const fs::path& path = entry.path();
            const std::string extension = path.extension().string();
            if (path.filename() == "stream" || extension == ".m1v" || extension == ".m2v") {
                shared.push_back(path.generic_string());
            }
        }
    }
    // Directory order is unspecified, so each list is sorted, and separately so that the fixtures
    // stay in front.
    std::sort(fixtures.begin(), fixtures.end());
    std::sort(shared.begin(), shared.end());
    fixtures.insert(fixtures.end(), shared.begin(), shared.end());
    return fixtures;
}
