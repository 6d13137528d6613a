// The visible rows of a returned picture, Y then U then V, as I420 lays
// them out; a plane whose pitch is its width comes as one piece.
#ifndef MPEGVIDEO_HOST_OUTPUT_PICTURE_ROWS_H
#define MPEGVIDEO_HOST_OUTPUT_PICTURE_ROWS_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include <mpegvideo/records.h>

inline int ChromaHeight(const DecodedFrame& frame) { return (frame.height + 1) / 2; }

inline size_t I420Size(const DecodedFrame& frame) {
    return size_t(frame.width) * frame.height + 2 * size_t(frame.widthU) * ChromaHeight(frame);
}

// Calls take(bytes, size) for each piece; stops at the first false.
template <typename Take>
bool ForEachRow(const DecodedFrame& frame, Take take) {
    struct Plane {
        const uint8_t* data;
        int pitch, width, rows;
    };
    const int chromaWidth = frame.widthU;
    const Plane planes[3] = {{frame.planeY, frame.widthY, frame.width, frame.height},
                             {frame.planeU, frame.widthU, chromaWidth, ChromaHeight(frame)},
                             {frame.planeV, frame.widthV, chromaWidth, ChromaHeight(frame)}};
    for (const Plane& plane : planes) {
        if (plane.pitch == plane.width) {
            if (!take(plane.data, size_t(plane.width) * plane.rows)) return false;
            continue;
        }
        for (int row = 0; row < plane.rows; ++row) {
            if (!take(plane.data + size_t(row) * plane.pitch, size_t(plane.width))) return false;
        }
    }
    return true;
}

// The picture's record with its visible rows copied into *bytes, each plane
// in one piece: its rows as ForEachRow gives the picture's.
inline DecodedFrame PackedCopy(const DecodedFrame& picture, std::vector<uint8_t>* bytes) {
    bytes->resize(I420Size(picture));
    uint8_t* out = bytes->data();
    ForEachRow(picture, [&](const uint8_t* piece, size_t size) {
        std::memcpy(out, piece, size);
        out += size;
        return true;
    });
    DecodedFrame copy = picture;
    const size_t lumaSize = size_t(picture.width) * picture.height;
    const size_t chromaSize = size_t(picture.widthU) * ChromaHeight(picture);
    copy.planeY = bytes->data();
    copy.planeU = copy.planeY + lumaSize;
    copy.planeV = copy.planeU + chromaSize;
    copy.widthY = picture.width;
    copy.widthV = picture.widthU;
    return copy;
}

#endif
