#include "tests/support/stream_files.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/stat.h>

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<uint8_t> Fixture(const std::string& name) {
    return ReadFile(std::string(MPEGVIDEO_FIXTURES) + "/" + name);
}

std::string SharedStreamsDir() {
    struct stat status;
    const std::string dir = MPEGVIDEO_SHARED_STREAMS;
    return stat(dir.c_str(), &status) == 0 && S_ISDIR(status.st_mode) ? dir : "";
}

std::vector<uint8_t> WithSequenceEnd(std::vector<uint8_t> bytes) {
    bytes.insert(bytes.end(), {0x00, 0x00, 0x01, 0xB7});
    return bytes;
}
