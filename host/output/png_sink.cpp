// One PNG per picture. The pictures appear together at Commit(); a run
// that fails leaves none of them, and no folder it made.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/media_entry.h"
#include "host/output/output_file.h"
#include "host/output/picture_sink.h"
#include "host/output/png_writer.h"
#include "host/output/rgb_converter.h"

namespace {

// Add() converts, encodes and closes each picture under its temporary name, then keeps the
// OutputFile in files until Commit() renames them in order. Finish() has nothing left to do, since
// each file was closed, and its write errors reported, in Add().
class PngSink : public PictureSink {
public:
    PngSink(const std::string& directory, bool madeDirectory)
        : directory(directory), madeDirectory(madeDirectory) {}

    ~PngSink() override {
        const bool committed = this->committed;
        files.clear();  // removes the uncommitted pictures
        // rmdir removes only an empty folder, so the temporaries must go first; a folder that was
        // there before the run is left alone.
        if (madeDirectory && !committed) rmdir(directory.c_str());
    }

    bool Add(const DecodedFrame& frame, int64_t index, std::string* error) override {
        rgb.resize(size_t(frame.width) * frame.height * 3);
        char name[32];
        // Six digits with leading zeros keep names in picture order when sorted: index 7 gives
        // "/000007.png".
        std::snprintf(name, sizeof name, "/%06lld.png", static_cast<long long>(index));
        const std::string path = directory + name;
        if (!converter.Convert(frame, frame.width, frame.height, rgb.data(), frame.width * 3)) {
            *error = "cannot convert a picture to RGB";
            return false;
        }
        // Until it is moved into files, each early return destroys it and so removes its temporary
        // file.
        OutputFile file;
        if (!file.Open(path, error)) return false;
        const int failure = WritePng(file.Stream(), frame.width, frame.height, rgb.data(),
                                     frame.width * 3, PixelLayout::kRgb24);
        if (failure != 0) {
            *error = "cannot encode " + path + ": " + std::strerror(failure);
            return false;
        }
        // Closing here keeps at most one picture's stream open, however many pictures await
        // Commit().
        if (!file.Close(error)) return false;
        files.push_back(std::move(file));
        return true;
    }

    bool Finish(std::string*) override { return true; }

    bool Commit(std::string* error) override {
        for (OutputFile& file : files) {
            if (!file.Commit(error)) return false;
        }
        committed = true;
        return true;
    }

private:
    std::string directory;
    bool madeDirectory;
    bool committed = false;
    std::vector<OutputFile> files;
    RgbConverter converter{RgbConverter::Layout::kRgb24};
    std::vector<uint8_t> rgb;
};

}  // namespace

std::unique_ptr<PictureSink> MediaMakePngSink(const std::string& directory, std::string* error) {
    const bool made = mkdir(directory.c_str(), 0777) == 0;
    // EEXIST also comes back when the name belongs to something other than a folder, which the
    // stat below rules out.
    if (!made && errno != EEXIST) {
        *error = "cannot make " + directory + ": " + std::strerror(errno);
        return nullptr;
    }
    struct stat status;
    if (stat(directory.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        *error = "cannot write pictures into " + directory + ": " + std::strerror(ENOTDIR);
        return nullptr;
    }
    return std::unique_ptr<PictureSink>(new PngSink(directory, made));
}
