#include "host/repeat_counter.h"

#include <cstring>

namespace {

constexpr int kRowStep = 8;

uint64_t Mix(uint64_t hash, uint64_t word) {
    hash ^= word;
    hash *= 0x100000001B3ull;  // FNV-1a's prime, over 8-byte words
    return hash ^ (hash >> 29);
}

// Four independent lanes, so that the multiplications overlap.
uint64_t FingerprintRows(uint64_t hash, const uint8_t* plane, int pitch, int width, int rows) {
    uint64_t lanes[4] = {hash, hash + 1, hash + 2, hash + 3};
    for (int row = 0; row < rows; row += kRowStep) {
        const uint8_t* bytes = plane + size_t(row) * pitch;
        int x = 0;
        for (; x + 32 <= width; x += 32) {
            for (int lane = 0; lane < 4; ++lane) {
                uint64_t word;
                std::memcpy(&word, bytes + x + 8 * lane, 8);
                lanes[lane] = Mix(lanes[lane], word);
            }
        }
        for (; x < width; ++x) lanes[0] = Mix(lanes[0], bytes[x]);
    }
    return Mix(Mix(Mix(lanes[0], lanes[1]), lanes[2]), lanes[3]);
}

uint64_t Fingerprint(const DecodedFrame& frame) {
    const int chromaRows = (frame.height + 1) / 2;
    uint64_t hash = 0xCBF29CE484222325ull;
    hash = FingerprintRows(hash, frame.planeY, frame.widthY, frame.width, frame.height);
    hash = FingerprintRows(hash, frame.planeU, frame.widthU, frame.widthU, chromaRows);
    return FingerprintRows(hash, frame.planeV, frame.widthV, frame.widthV, chromaRows);
}

}  // namespace

bool RepeatCounter::IsRepeat(const DecodedFrame& frame) {
    const uint64_t fingerprint = Fingerprint(frame);
    const bool repeat = frame.planeY == previousLuma && fingerprint == previousFingerprint;
    previousLuma = frame.planeY;
    previousFingerprint = fingerprint;
    return repeat;
}
