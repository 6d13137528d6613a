// 8-bit RGB pictures as PNG, by libpng with zlib's fastest settings: the
// host writes a picture per decoded picture, so speed matters more than size.
#ifndef MPEGVIDEO_HOST_OUTPUT_PNG_WRITER_H
#define MPEGVIDEO_HOST_OUTPUT_PNG_WRITER_H

#include <cstdint>
#include <cstdio>

enum class PixelLayout { kRgb24, kBgrx32 };  // 3 bytes R, G, B; 4 bytes B, G, R, unused (cairo)

// 0, else the system's error code of the write that failed (EIO when
// libpng failed of itself).
int WritePng(FILE* file, int width, int height, const uint8_t* pixels, int pitch,
             PixelLayout layout);

#endif
