// A returned picture packed as I420: the visible luma rows, then the U and
// V planes, each at its own width.
#ifndef MPEGVIDEO_HOST_I420_H
#define MPEGVIDEO_HOST_I420_H

#include <cstdint>
#include <vector>

#include "plugin/records.h"

inline int ChromaWidth(const DecodedFrame& frame) { return frame.widthU; }
inline int ChromaHeight(const DecodedFrame& frame) { return (frame.height + 1) / 2; }

void PackI420(const DecodedFrame& frame, std::vector<uint8_t>* out);

#endif
