#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/output/md5_hash.h"
#include "host/output/picture_rows.h"
#include "host/output/picture_sink.h"

namespace {

// One digest of every picture's visible bytes in turn, as dav1d's md5
// output gives it: a quick comparison of whole decodes.
class Md5Sink : public PictureSink {
public:
    bool Add(const DecodedFrame& frame, int64_t, std::string*) override {
        ForEachRow(frame, [&](const uint8_t* bytes, size_t size) {
            md5.Add(bytes, size);
            return true;
        });
        return true;
    }

    bool Finish(std::string* error) override {
        std::printf("%s\n", md5.Hex().c_str());
        if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
        *error = std::string("cannot write to standard output: ") + std::strerror(errno);
        return false;
    }

private:
    Md5Hash md5;
};

}  // namespace

std::unique_ptr<PictureSink> MakeMd5Sink() { return std::unique_ptr<PictureSink>(new Md5Sink); }
