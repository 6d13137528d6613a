#include "host/repeat_counter.h"

#include <cstring>

#include "host/output/picture_rows.h"

namespace {

constexpr int kRowStep = 8;

uint64_t Mix(uint64_t hash, uint64_t word) {
    hash ^= word;
    hash *= 0x100000001B3ull;  // FNV-1a's prime, over 8-byte words
    return hash ^ (hash >> 29);
}

using Lanes = uint32_t __attribute__((vector_size(16)));

// Fletcher's two running sums, four 32-bit lanes wide: the first sums the
// words of the rows, the second sums the first, so that a word moved
// changes it too. Two vector additions per 16 bytes.
struct Sums {
    Lanes words = {};
    Lanes runs = {};
};

void SumRows(Sums& sums, const uint8_t* plane, int pitch, int width, int rows) {
    // Kept in registers: the plane's bytes could alias the sums in memory.
    Lanes words = sums.words;
    Lanes runs = sums.runs;
    for (int row = 0; row < rows; row += kRowStep) {
        const uint8_t* bytes = plane + size_t(row) * pitch;
        if (width < 16) {
            for (int x = 0; x < width; ++x) {
                words[0] += bytes[x];
                runs[0] += words[0];
            }
            continue;
        }
        const auto add = [&](int x) {
            Lanes block;
            std::memcpy(&block, bytes + x, sizeof block);
            words += block;
            runs += words;
        };
        // The last block ends where the row does, overlapping the one before.
        const int last = width - 16;
        for (int x = 0; x < last; x += 16) add(x);
        add(last);
    }
    sums.words = words;
    sums.runs = runs;
}

uint64_t Fingerprint(const DecodedFrame& frame) {
    const int chromaRows = ChromaHeight(frame);
    Sums sums;
    SumRows(sums, frame.planeY, frame.widthY, frame.width, frame.height);
    SumRows(sums, frame.planeU, frame.widthU, frame.widthU, chromaRows);
    SumRows(sums, frame.planeV, frame.widthV, frame.widthV, chromaRows);
    uint64_t hash = 0xCBF29CE484222325ull;
    for (int lane = 0; lane < 4; ++lane) hash = Mix(Mix(hash, sums.words[lane]), sums.runs[lane]);
    return hash;
}

}  // namespace

bool RepeatCounter::IsRepeat(const DecodedFrame& frame) {
    const uint64_t fingerprint = Fingerprint(frame);
    const bool repeat = frame.planeY == previousLuma && fingerprint == previousFingerprint;
    previousLuma = frame.planeY;
    previousFingerprint = fingerprint;
    return repeat;
}
