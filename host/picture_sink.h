// Where decoded pictures go: each sink takes every returned picture in
// order, packed as I420, and finishes its output at the end.
#ifndef MPEGVIDEO_HOST_PICTURE_SINK_H
#define MPEGVIDEO_HOST_PICTURE_SINK_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/stream_traits.h"
#include "plugin/records.h"

struct PictureInfo {
    const DecodedFrame* frame;
    const std::vector<uint8_t>* i420;
    int64_t index;  // count of pictures before this one
};

class PictureSink {
public:
    virtual ~PictureSink() = default;
    // False, with a reason in *error, when the output cannot go on.
    virtual bool Add(const PictureInfo& picture, std::string* error) = 0;
    virtual bool Finish(std::string* error) = 0;
};

// What the Y4M header says beyond the picture size, where known.
struct Y4mFormat {
    Rate rate;              // else taken from the pictures' duration
    char interlacing = '?';  // 'p', 't', 'b' or '?'
    int aspectX = 0;        // display aspect ratio; 1:1 means square samples
    int aspectY = 0;
};

std::unique_ptr<PictureSink> MakeY4mSink(const std::string& path, const Y4mFormat& format,
                                         std::string* error);
// ffmpeg's framemd5 layout, time base 1/10000000, on standard output.
std::unique_ptr<PictureSink> MakeFrameMd5Sink();
// Null when this build has no picture writers.
std::unique_ptr<PictureSink> MakePngSink(const std::string& directory, std::string* error);
std::unique_ptr<PictureSink> MakeContactSheetSink(const std::string& path, std::string* error);

#endif
