#include "decoder/plane_repacker.h"

#include <cstring>

namespace {

struct ChromaShape {
    int width;   // host chroma width and pitch
    int height;  // host chroma rows
    int sourcePitch;
    int sourceRows;
    bool fullWidth;   // 4:4:4: two source samples per host sample across
    bool fullHeight;  // 4:2:2 and 4:4:4: two source rows per host row
};

uint8_t Average(uint8_t a, uint8_t b) { return static_cast<uint8_t>((a + b + 1) >> 1); }

// Source rows that make host chroma row `row`: neighbours in a progressive
// picture, neighbours within the same field in an interlaced one.
void SourceRows(int row, bool interlaced, int sourceRows, int* first, int* second) {
    // Before clamping, interlaced rows 0, 1, 2, 3 take the source pairs (0,2), (1,3), (4,6),
    // (5,7), each within one field; progressive rows take (0,1), (2,3) and so on.
    if (interlaced) {
        const int field = row & 1;
        *first = 2 * row - field;
        *second = *first + 2;
    } else {
        *first = 2 * row;
        *second = *first + 1;
    }
    // Host rows are rounded up, so the last pair could pass the end of the plane; the last source
    // row is then used instead.
    if (*first >= sourceRows) *first = sourceRows - 1;
    if (*second >= sourceRows) *second = sourceRows - 1;
}

// The shape is a copy: the rows written could alias a reference to it, which
// would be read anew at every sample.
void RepackChroma(const uint8_t* source, const ChromaShape shape, bool interlaced, uint8_t* target) {
    for (int row = 0; row < shape.height; ++row) {
        const uint8_t* a;
        const uint8_t* b;
        if (shape.fullHeight) {
            int first;
            int second;
            SourceRows(row, interlaced, shape.sourceRows, &first, &second);
            a = source + first * shape.sourcePitch;
            b = source + second * shape.sourcePitch;
        } else {
            a = b = source + row * shape.sourcePitch;
        }
        uint8_t* out = target + row * shape.width;
        if (!shape.fullWidth && a == b) {
            std::memcpy(out, a, shape.width);
        } else if (!shape.fullWidth) {
            for (int x = 0; x < shape.width; ++x) out[x] = Average(a[x], b[x]);
        } else {
            // Pairs across too: the source rows are of the coded width, a
            // multiple of 16, so an odd picture width's last pair is whole.
            for (int x = 0; x < shape.width; ++x) {
                out[x] = Average(Average(a[2 * x], a[2 * x + 1]), Average(b[2 * x], b[2 * x + 1]));
            }
        }
    }
}

}  // namespace

bool PlaneRepacker::IsHostLayout(const mpeg2_sequence_t& sequence) {
    // Picture height is not compared, because padding rows below the picture leave the pitch
    // alone: 1920x1080 coded as 1920x1088 with 960x544 chroma passes.
    return sequence.width == sequence.picture_width &&
           2 * sequence.chroma_width == sequence.width &&
           2 * sequence.chroma_height == sequence.height;
}

Planes PlaneRepacker::Repack(const mpeg2_sequence_t& sequence, const mpeg2_fbuf_t& frame,
                             bool interlaced) {
    if (IsHostLayout(sequence)) return Planes{frame.buf[0], frame.buf[1], frame.buf[2]};

    const int width = static_cast<int>(sequence.picture_width);
    const int height = static_cast<int>(sequence.picture_height);
    ChromaShape chroma;
    chroma.width = (width + 1) / 2;
    chroma.height = (height + 1) / 2;
    chroma.sourcePitch = static_cast<int>(sequence.chroma_width);
    chroma.sourceRows = static_cast<int>(sequence.chroma_height);
    chroma.fullWidth = sequence.chroma_width == sequence.width;
    chroma.fullHeight = sequence.chroma_height == sequence.height;

    // Sized once per picture size; resize keeps the allocation otherwise.
    y.resize(size_t(width) * height);
    u.resize(size_t(chroma.width) * chroma.height);
    v.resize(u.size());

    const int lumaPitch = static_cast<int>(sequence.width);
    for (int row = 0; row < height; ++row) {
        std::memcpy(y.data() + size_t(row) * width, frame.buf[0] + size_t(row) * lumaPitch,
                    width);
    }
    RepackChroma(frame.buf[1], chroma, interlaced, u.data());
    RepackChroma(frame.buf[2], chroma, interlaced, v.data());
    return Planes{y.data(), u.data(), v.data()};
}
