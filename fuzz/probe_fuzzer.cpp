// GetStreamInfo on arbitrary bytes with an arbitrary offset. Input: offset
// (int32, little-endian), a length selector (uint32; 0 means the whole
// buffer, else taken modulo the buffer size + 1, since a host's length never
// exceeds its buffer), then the buffer.
#include <cstdint>
#include <cstring>
#include <memory>

#include "plugin/entry_points.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8) return 0;
    int32_t offset;
    uint32_t selector;
    std::memcpy(&offset, data, 4);
    std::memcpy(&selector, data + 4, 4);
    const size_t count = size - 8;
    // An exact-size copy, so that any read past the host's buffer is caught.
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[count == 0 ? 1 : count]);
    if (count > 0) std::memcpy(buffer.get(), data + 8, count);

    MediaSample sample;
    std::memset(&sample, 0, sizeof sample);
    sample.data = buffer.get();
    sample.length = int32_t(selector == 0 ? count : selector % (count + 1));
    sample.offset = offset;
    StreamInfo info;
    std::memset(&info, 0, sizeof info);
    int32_t bitRate = 0;
    GetStreamInfo(&sample, 0, &info, (selector & 1) ? nullptr : &bitRate, 0);
    return 0;
}
