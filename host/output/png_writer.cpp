/*
 * Encodes one packed picture into an open stream, which stays open for the caller to close. libpng
 * hands its output to WriteBytes() and its own errors to Stop(); both jump back to the setjmp() in
 * WritePng(), and Destination carries the reason for a failed write across that jump.
 */
#include "host/output/png_writer.h"

#include <png.h>
#include <zlib.h>

#include <cerrno>

namespace {

// libpng's own writer keeps no errno: the failing write's reason is kept
// here, and the run stops quietly, for the caller to say why.
struct Destination {
    FILE* file;
    int error;
};

void WriteBytes(png_structp png, png_bytep data, size_t size) {
    auto* destination = static_cast<Destination*>(png_get_io_ptr(png));
    if (std::fwrite(data, 1, size, destination->file) != size) {
        destination->error = errno != 0 ? errno : EIO;
        png_longjmp(png, 1);
    }
}

// Must exist although empty: given null, libpng would use its own flush, which takes the io
// pointer for a FILE, and here it is a Destination.
void Flush(png_structp) {}

// libpng does not allow its error callback to return, hence the jump.
void Stop(png_structp png, png_const_charp) { png_longjmp(png, 1); }

}  // namespace

int WritePng(FILE* file, int width, int height, const uint8_t* pixels, int pitch,
             PixelLayout layout) {
    Destination destination{file, 0};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Stop, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    volatile bool written = false;
    if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
        png_set_write_fn(png, &destination, WriteBytes, Flush);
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
    // Reached both normally and after a jump; null pointers from a failed creation are accepted.
    png_destroy_write_struct(&png, &info);
    return written ? 0 : destination.error != 0 ? destination.error : EIO;
}
