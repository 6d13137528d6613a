/*
 * Writes the pictures as one YUV4MPEG2 stream: a text header, then a FRAME line and the bare I420
 * planes for each picture. The file is opened before any picture arrives, but the header waits for
 * the picture with index 0, whose size then binds all later ones. Everything goes through one
 * OutputFile, which remembers a failed write, so its Close() serves both to finish the stream and
 * to explain a failure.
 */
#include <cstdio>

#include "host/output/output_file.h"
#include "host/output/picture_rows.h"
#include "host/output/picture_sink.h"

namespace {

class Y4mSink : public PictureSink {
public:
    explicit Y4mSink(const PictureFormat& format) : format(format) {}

    bool Open(const std::string& path, std::string* error) { return file.Open(path, error); }

    bool Add(const DecodedFrame& frame, int64_t index, std::string* error) override {
        if (index == 0) {
            width = frame.width;
            height = frame.height;
            // Close() returns false here, because the failed write left its error code in the
            // file.
            if (!WriteHeader(frame)) return file.Close(error);
        } else if (frame.width != width || frame.height != height) {
            *error = "the picture size changes from " + std::to_string(width) + "x" +
                     std::to_string(height) + " to " + std::to_string(frame.width) + "x" +
                     std::to_string(frame.height) + "; a Y4M file holds one size";
            return false;
        }
        static const char kFrame[] = "FRAME\n";
        // The minus 1 leaves out the terminating zero, so the line is 6 bytes long.
        const bool written =
            file.Write(kFrame, sizeof kFrame - 1) &&
            ForEachRow(frame, [&](const uint8_t* bytes, size_t size) { return file.Write(bytes, size); });
        return written || file.Close(error);  // which gives the reason
    }

    bool Finish(std::string* error) override { return file.Close(error); }
    bool Commit(std::string* error) override { return file.Commit(error); }

private:
    // A 720x576 picture at 25:1, interlacing 't' and sample aspect 16:15 gives "YUV4MPEG2 W720
    // H576 F25:1 It A16:15 C420mpeg2".
    bool WriteHeader(const DecodedFrame& frame) {
        // The given rate comes first, then the one from the first picture's duration, then 25:1.
        Rate rate = format.rate.numerator > 0 ? format.rate : RateFromDuration(frame.duration);
        if (rate.numerator <= 0) rate = {25, 1};
        // Even with every number at its longest the header takes about 100 characters, so length
        // stays below the buffer size and the remaining size cannot wrap.
        char header[160];
        int length = std::snprintf(header, sizeof header, "YUV4MPEG2 W%d H%d F%d:%d I%c",
                                   frame.width, frame.height, rate.numerator, rate.denominator,
                                   format.interlacing);
        if (format.sampleAspect.numerator > 0) {
            length += std::snprintf(header + length, sizeof header - length, " A%d:%d",
                                    format.sampleAspect.numerator, format.sampleAspect.denominator);
        }
        length += std::snprintf(header + length, sizeof header - length, " %s\n",
                                format.centredChroma ? "C420jpeg" : "C420mpeg2");
        return file.Write(header, size_t(length));
    }

    PictureFormat format;
    OutputFile file;
    int width = 0;
    int height = 0;
};

}  // namespace

std::unique_ptr<PictureSink> MakeY4mSink(const std::string& path, const PictureFormat& format,
                                         std::string* error) {
    std::unique_ptr<Y4mSink> sink(new Y4mSink(format));
    if (!sink->Open(path, error)) return nullptr;
    return sink;
}
