#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/output/md5_hash.h"
#include "host/output/picture_rows.h"
#include "host/output/picture_sink.h"
#include "host/picture_queue.h"
#include "host/usable_cores.h"

namespace {

// One digest of every picture's visible bytes in turn, as dav1d's md5
// output gives it: a quick comparison of whole decodes. The digest goes
// picture by picture, on a thread of its own where there is a core for
// it, beside the decoding of the pictures after.
class Md5Sink : public PictureSink {
public:
    Md5Sink()
        : hashing(UsableCores() > 1 ? 1 : 0, true,
                  {[this](PictureQueue::Slot* slot) {
                       ForEachRow(slot->frame, [&](const uint8_t* bytes, size_t size) {
                           md5.Add(bytes, size);
                           return true;
                       });
                   },
                   [](PictureQueue::Slot*) {}}) {}

    bool Add(const DecodedFrame& frame, int64_t, std::string*) override {
        hashing.Add(frame);
        return true;
    }

    bool Finish(std::string* error) override {
        hashing.Finish();
        std::printf("%s\n", md5.Hex().c_str());
        if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
        *error = std::string("cannot write to standard output: ") + std::strerror(errno);
        return false;
    }

private:
    Md5Hash md5;
    PictureQueue hashing;  // last: its thread ends before md5 goes
};

}  // namespace

std::unique_ptr<PictureSink> MakeMd5Sink() { return std::unique_ptr<PictureSink>(new Md5Sink); }
