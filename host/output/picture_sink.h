// Where decoded pictures go: each sink takes every returned picture in
// order, straight from the plug-in's planes. Finish() completes its output
// under temporary names; Commit() makes it appear, once every sink has
// finished, so that a failed run leaves none of its outputs.
#ifndef MPEGVIDEO_HOST_OUTPUT_PICTURE_SINK_H
#define MPEGVIDEO_HOST_OUTPUT_PICTURE_SINK_H

#include <cstdint>
#include <memory>
#include <string>

#include <mpegvideo/records.h>

#include "host/input/stream_traits.h"

class PictureSink {
public:
    virtual ~PictureSink() = default;
    // False, with a reason in *error, when the output cannot go on.
    virtual bool Add(const DecodedFrame& frame, int64_t index, std::string* error) = 0;
    virtual bool Finish(std::string* error) = 0;
    virtual bool Commit(std::string*) { return true; }
};

// What the outputs say beyond the picture size, where known.
struct PictureFormat {
    Rate rate;               // else taken from the pictures' duration
    char interlacing = '?';  // 'p', 't', 'b' or '?', as in Y4M
    Rate sampleAspect;       // 0:0 when unknown
    bool centredChroma = false;  // MPEG-1's chroma siting
};

std::unique_ptr<PictureSink> MakeY4mSink(const std::string& path, const PictureFormat& format,
                                         std::string* error);
// ffmpeg's framemd5 layout, time base 1/10000000, on standard output.
std::unique_ptr<PictureSink> MakeFrameMd5Sink(const PictureFormat& format);
// One MD5 of all the pictures, on standard output.
std::unique_ptr<PictureSink> MakeMd5Sink();
// Null, with *error empty, when this build has no picture writers.
std::unique_ptr<PictureSink> MakePngSink(const std::string& directory, std::string* error);
// The contact sheet: up to columns x rows thumbnails, as many columns as it
// has, fewer rows where fewer are taken (a long run is thinned to span it
// whole), each thumbnailWidth wide, labelled with the picture's time from
// origin (the stream's first picture's time).
struct SheetLayout {
    int columns = 6;
    int rows = 8;
    int thumbnailWidth = 192;
    int64_t origin = 0;  // 100 ns units
};

std::unique_ptr<PictureSink> MakeContactSheetSink(const std::string& path, const PictureFormat& format,
                                                  const SheetLayout& layout, std::string* error);

#endif
