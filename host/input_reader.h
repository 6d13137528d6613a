// Where the host's samples come from: a raw elementary stream read in
// fixed-size pieces, or the video packets of a program or transport stream.
#ifndef MPEGVIDEO_HOST_INPUT_READER_H
#define MPEGVIDEO_HOST_INPUT_READER_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct InputPacket {
    std::vector<uint8_t> bytes;
    int64_t timeCode = -1;  // 100 ns units
};

// What a container says about its video stream; zeros where it says nothing.
struct ContainerFacts {
    int width = 0;
    int height = 0;
    int rateNumerator = 0;
    int rateDenominator = 0;
    char fieldOrder = '?';  // 'p', 't', 'b' or '?' as in Y4M
};

class InputReader {
public:
    virtual ~InputReader() = default;
    // The next sample; false at the end of the input.
    virtual bool Next(InputPacket* packet) = 0;
    // How much of the input has been read, 0 to 1.
    virtual double Progress() const = 0;
    virtual ContainerFacts Facts() const { return {}; }
};

// Opens path: raw elementary streams (.m1v, .m2v, .mpv, or any file that
// starts with a sequence header) directly, anything else through the
// demuxer. Null with one line in *error when the file cannot be read, has no
// video, or its video is not MPEG-1/2.
std::unique_ptr<InputReader> OpenInput(const std::string& path, int sampleSize,
                                       std::string* error);

std::unique_ptr<InputReader> OpenElementaryStream(const std::string& path, int sampleSize,
                                                  std::string* error);
// Null when this build has no demuxer.
std::unique_ptr<InputReader> OpenContainer(const std::string& path, std::string* error);

#endif
