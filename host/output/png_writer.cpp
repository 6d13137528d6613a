#include "host/output/png_writer.h"

#include <png.h>
#include <zlib.h>

bool WritePng(FILE* file, int width, int height, const uint8_t* pixels, int pitch,
              PixelLayout layout) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    volatile bool written = false;
    if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_compression_level(png, Z_BEST_SPEED);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
        png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        if (layout == PixelLayout::kBgrx32) {
            png_set_bgr(png);
            png_set_filler(png, 0, PNG_FILLER_AFTER);  // dropped on the way out
        }
        for (int row = 0; row < height; ++row) {
            png_write_row(png, pixels + size_t(row) * pitch);
        }
        png_write_end(png, nullptr);
        written = true;
    }
    png_destroy_write_struct(&png, &info);
    return written;
}
