/*
 * Prints one checksum line to standard output for each picture it is given, hashing the packed
 * I420 bytes and not the decoder's own planes. Add() ignores the outcome of printing, so an output
 * error can be reported only by the flush in Finish().
 */
#include <cinttypes>
#include <cstdio>

#include "host/md5.h"
#include "host/picture_sink.h"

namespace {

// The layout of ffmpeg's framemd5 muxer, so that the lines can be diffed
// against other decoders' output.
class FrameMd5Sink : public PictureSink {
public:
    bool Add(const PictureInfo& picture, std::string*) override {
        const DecodedFrame& frame = *picture.frame;
        // The size in the header comes from the first picture alone.
        if (picture.index == 0) {
            std::printf("#format: frame checksums\n#version: 2\n#hash: MD5\n"
                        "#tb 0: 1/10000000\n#media_type 0: video\n#codec_id 0: rawvideo\n"
                        "#dimensions 0: %dx%d\n#sar 0: 0/1\n"
                        "#stream#, dts,        pts, duration,     size, hash\n",
                        frame.width, frame.height);
        }
        const std::vector<uint8_t>& bytes = *picture.i420;
        // The presentation time fills both the dts and pts columns, in the 1/10000000 second units
        // the header declares.
        std::printf("0, %10" PRId64 ", %10" PRId64 ", %8d, %8lu, %s\n", frame.presentationTime,
                    frame.presentationTime, frame.duration, static_cast<unsigned long>(bytes.size()),
                    Md5Hex(bytes.data(), bytes.size()).c_str());
        return true;
    }

    bool Finish(std::string* error) override {
        if (std::fflush(stdout) == 0) return true;
        *error = "cannot write to standard output";
        return false;
    }
};

}  // namespace

std::unique_ptr<PictureSink> MakeFrameMd5Sink() { return std::unique_ptr<PictureSink>(new FrameMd5Sink); }
