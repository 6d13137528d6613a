#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "host/output/md5_hash.h"
#include "host/output/picture_rows.h"
#include "host/output/picture_sink.h"
#include "host/picture_queue.h"
#include "host/usable_cores.h"

namespace {

// Their copies, one each and one more, hold 15 MiB at HD.
constexpr int kMostHashThreads = 4;

// The layout of ffmpeg's framemd5 muxer, so that the lines can be diffed
// against other decoders' output. Each picture's hash is its own, so
// pictures are hashed side by side, on the cores beside the caller's (which
// hashes too when it would otherwise wait), and printed in order.
class FrameMd5Sink : public PictureSink {
public:
    explicit FrameMd5Sink(const PictureFormat& format)
        : format(format),
          hashes(std::min(UsableCores() - 1, kMostHashThreads), false,
                 {[](PictureQueue::Slot* slot) { slot->text = HexOf(slot->frame); },
                  [this](PictureQueue::Slot* slot) { Print(slot->frame, slot->text); }}) {}
    // A run that fails or is interrupted has its lines up to where it
    // stopped, as when each line was printed at once: out before an
    // interrupted process ends by its signal, which flushes nothing.
    ~FrameMd5Sink() override {
        hashes.Finish();
        std::fflush(stdout);
    }

    bool Add(const DecodedFrame& frame, int64_t index, std::string*) override {
        if (index == 0) {
            const Rate sar = format.sampleAspect.numerator > 0 ? format.sampleAspect : Rate{0, 1};
            std::printf("#format: frame checksums\n#version: 2\n#hash: MD5\n"
                        "#tb 0: 1/10000000\n#media_type 0: video\n#codec_id 0: rawvideo\n"
                        "#dimensions 0: %dx%d\n#sar 0: %d/%d\n"
                        "#stream#, dts,        pts, duration,     size, hash\n",
                        frame.width, frame.height, sar.numerator, sar.denominator);
            Check();
        }
        hashes.Add(frame);
        return true;
    }

    bool Finish(std::string* error) override {
        hashes.Finish();
        if (std::fflush(stdout) != 0 && failure == 0) failure = errno;
        Check();
        if (failure == 0) return true;
        *error = std::string("cannot write to standard output: ") + std::strerror(failure);
        return false;
    }

private:
    static std::string HexOf(const DecodedFrame& picture) {
        Md5Hash md5;
        ForEachRow(picture, [&](const uint8_t* bytes, size_t size) {
            md5.Add(bytes, size);
            return true;
        });
        return md5.Hex();
    }

    void Print(const DecodedFrame& frame, const std::string& hash) {
        std::printf("0, %10" PRId64 ", %10" PRId64 ", %8d, %8lu, %s\n", frame.presentationTime,
                    frame.presentationTime, frame.duration,
                    static_cast<unsigned long>(I420Size(frame)), hash.c_str());
        Check();
    }

    // The reason is that of the write that failed first: later calls may
    // change errno.
    void Check() {
        // The stream's error mark stays set, so only the first sight of it counts. EIO stands in
        // when errno says nothing.
        if (failure == 0 && std::ferror(stdout)) failure = errno != 0 ? errno : EIO;
    }

    PictureFormat format;
    int failure = 0;
    PictureQueue hashes;  // last: its threads end before the rest goes
};

}  // namespace

std::unique_ptr<PictureSink> MakeFrameMd5Sink(const PictureFormat& format) {
    return std::unique_ptr<PictureSink>(new FrameMd5Sink(format));
}
