// The visible rows of a returned picture, Y then U then V, as I420 lays
// them out; a plane whose pitch is its width comes as one piece.
#ifndef MPEGVIDEO_HOST_OUTPUT_PICTURE_ROWS_H
#define MPEGVIDEO_HOST_OUTPUT_PICTURE_ROWS_H

#include <cstddef>
#include <cstdint>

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

#endif
