/*
 * Writes pictures as a Y4M file: one text header, then a FRAME line and the I420 bytes for each
 * picture. The picture with index 0 fixes the size and supplies the header's fallback frame rate,
 * so it must be added first; later pictures must match that size. MakeY4mSink opens the output
 * before handing the sink out, and Finish commits it after the last picture.
 */
#include <cinttypes>
#include <cstdio>
#include <numeric>

#include "host/output_file.h"
#include "host/picture_sink.h"

namespace {

class Y4mSink : public PictureSink {
public:
    explicit Y4mSink(const Y4mFormat& format) : format(format) {}

    bool Open(const std::string& path, std::string* error) { return file.Open(path, error); }

    bool Add(const PictureInfo& picture, std::string* error) override {
        const DecodedFrame& frame = *picture.frame;
        if (picture.index == 0) {
            width = frame.width;
            height = frame.height;
            if (!WriteHeader(frame)) return Failed(error);
        } else if (frame.width != width || frame.height != height) {
            *error = "the picture size changes from " + std::to_string(width) + "x" +
                     std::to_string(height) + " to " + std::to_string(frame.width) + "x" +
                     std::to_string(frame.height) + "; a Y4M file holds one size";
            return false;
        }
        static const char kFrame[] = "FRAME\n";
        // sizeof counts the string's terminating zero, which must not reach the file.
        if (!file.Write(kFrame, sizeof kFrame - 1) ||
            !file.Write(picture.i420->data(), picture.i420->size())) {
            return Failed(error);
        }
        return true;
    }

    bool Finish(std::string* error) override { return file.Commit(error); }

private:
    // Returns false so that callers can set the reason and return in one statement.
    bool Failed(std::string* error) {
        *error = "cannot write the Y4M output";
        return false;
    }

    bool WriteHeader(const DecodedFrame& frame) {
        // The given rate wins, then the first picture's duration, then 25 fps.
        Rate rate = format.rate.numerator > 0 ? format.rate : RateFromDuration(frame.duration);
        if (rate.numerator <= 0) rate = {25, 1};
        char header[160];
        int length = std::snprintf(header, sizeof header, "YUV4MPEG2 W%d H%d F%d:%d I%c",
                                   frame.width, frame.height, rate.numerator, rate.denominator,
                                   format.interlacing);
        // Y4M carries the sample aspect ratio.
        if (format.aspectX > 0 && format.aspectY > 0) {
            int64_t x = 1, y = 1;
            // A ratio of 1:1 is taken as square samples; any other is treated as a display aspect
            // and converted: 16:9 at 720x576 gives 9216:6480, divided by 144 to 64:45.
            if (format.aspectX != 1 || format.aspectY != 1) {
                x = int64_t(format.aspectX) * frame.height;
                y = int64_t(format.aspectY) * frame.width;
                const int64_t divisor = std::gcd(x, y);
                if (divisor > 0) {
                    x /= divisor;
                    y /= divisor;
                }
            }
            // length marks the end of the text so far, so each part overwrites the terminating
            // zero before it.
            length += std::snprintf(header + length, sizeof header - length,
                                    " A%" PRId64 ":%" PRId64, x, y);
        }
        length += std::snprintf(header + length, sizeof header - length, " C420mpeg2\n");
        return file.Write(header, size_t(length));
    }

    Y4mFormat format;
    OutputFile file;
    int width = 0;
    int height = 0;
};

}  // namespace

std::unique_ptr<PictureSink> MakeY4mSink(const std::string& path, const Y4mFormat& format,
                                         std::string* error) {
    std::unique_ptr<Y4mSink> sink(new Y4mSink(format));
    if (!sink->Open(path, error)) return nullptr;
    return sink;
}
