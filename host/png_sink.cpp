// One PNG per picture, written by libpng.
#include <png.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/picture_sink.h"
#include "host/rgb_converter.h"

namespace {

// Encodes into path + ".partial" and renames it only when both encoding and closing succeeded;
// otherwise the temporary is removed. The pixels must be height rows of width * 3 bytes without
// padding.
bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb) {
    const std::string temporary = path + ".partial";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) return false;
    // With null handlers libpng uses its own, which print the message and jump to the setjmp()
    // below on an error.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    volatile bool written = false;
    if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int row = 0; row < height; ++row) {
            // Widening row first keeps the whole product in size_t. At width 720, row 2 starts at
            // byte 4320.
            png_write_row(png, rgb.data() + size_t(row) * width * 3);
        }
        png_write_end(png, nullptr);
        written = true;
    }
    png_destroy_write_struct(&png, &info);
    // fclose() stands first so that the file is closed even when encoding failed; it also writes
    // the last buffered bytes, and so can fail itself.
    written = std::fclose(file) == 0 && written;
    if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

// Each Add() converts, writes and renames its own file, so pictures already written stay when a
// later one fails, and Finish() has nothing left to do.
class PngSink : public PictureSink {
public:
    explicit PngSink(const std::string& directory) : directory(directory) {}

    bool Add(const PictureInfo& picture, std::string* error) override {
        const DecodedFrame& frame = *picture.frame;
        rgb.resize(size_t(frame.width) * frame.height * 3);
        char name[32];
        // Index 12 gives /000012.png. A longer index widens the name, and even the longest fits
        // into the 32 bytes.
        std::snprintf(name, sizeof name, "/%06lld.png", static_cast<long long>(picture.index));
        const std::string path = directory + name;
        // The conversion runs first, so a picture that cannot be converted leaves no file.
        if (!converter.Convert(frame, frame.width, frame.height, rgb.data(), frame.width * 3) ||
            !WritePng(path, frame.width, frame.height, rgb)) {
            *error = "cannot write " + path;
            return false;
        }
        return true;
    }

    bool Finish(std::string*) override { return true; }

private:
    std::string directory;
    RgbConverter converter{RgbConverter::Layout::kRgb24};
    std::vector<uint8_t> rgb;
};

}  // namespace

std::unique_ptr<PictureSink> MakePngSink(const std::string& directory, std::string* error) {
    struct stat status;
    // An existing folder is accepted, and pictures in it with the same names are replaced.
    if (mkdir(directory.c_str(), 0777) != 0 && errno != EEXIST) {
        *error = "cannot make " + directory + ": " + std::strerror(errno);
        return nullptr;
    }
    // mkdir() also reports EEXIST for a plain file of that name, which only this check tells from
    // a folder.
    if (stat(directory.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        *error = directory + " is not a folder";
        return nullptr;
    }
    return std::unique_ptr<PictureSink>(new PngSink(directory));
}
