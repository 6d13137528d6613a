/*
 * Packs a picture's planes end to end, each CopyRows() call returning where the next plane starts.
 * Padding after the visible luma is dropped.
 */
#include "host/i420.h"

#include <cstring>

namespace {

uint8_t* CopyRows(uint8_t* out, const uint8_t* plane, int pitch, int width, int rows) {
    for (int row = 0; row < rows; ++row) {
        std::memcpy(out, plane + size_t(row) * pitch, size_t(width));
        out += width;
    }
    return out;
}

}  // namespace

void PackI420(const DecodedFrame& frame, std::vector<uint8_t>* out) {
    const int chromaWidth = ChromaWidth(frame);
    const int chromaHeight = ChromaHeight(frame);
    // For 720x576 with widthU 360: 414720 + 2 * 103680 = 622080 bytes.
    out->resize(size_t(frame.width) * frame.height + 2 * size_t(chromaWidth) * chromaHeight);
    uint8_t* p = out->data();
    p = CopyRows(p, frame.planeY, frame.widthY, frame.width, frame.height);
    p = CopyRows(p, frame.planeU, frame.widthU, chromaWidth, chromaHeight);
    CopyRows(p, frame.planeV, frame.widthV, chromaWidth, chromaHeight);
}
