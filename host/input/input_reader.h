// Where the host's samples come from: a raw elementary stream read in
// fixed-size pieces, or the packets of one video stream of a container
// (program or transport stream), both from the one InputFile.
#ifndef MPEGVIDEO_HOST_INPUT_INPUT_READER_H
#define MPEGVIDEO_HOST_INPUT_INPUT_READER_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/input/input_file.h"
#include "host/input/stream_traits.h"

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

// One stream of the input, for probe --json; 0, empty or -1 where the input
// says nothing.
struct StreamSummary {
    int index = 0;
    int pid = -1;       // a transport stream's
    int program = -1;   // the first program that holds it
    std::string type;   // "video", "audio", "data"...
    std::string codec;  // libavcodec's name, "mpeg2video"
    int width = 0;
    int height = 0;
    Rate frameRate;     // the average rate
    Rate sampleAspect;
    int64_t bitRate = 0;     // bit/s
    int64_t startTime = -1;  // 100 ns units
};

// The input as a whole, for probe --json.
struct InputSummary {
    std::string format;      // libavformat's name, "mpegts"; "elementary" for a raw stream
    int64_t startTime = -1;  // 100 ns units: what --start counts from
    int64_t duration = -1;
    int chosen = 0;          // the index of the stream decoded
    std::vector<StreamSummary> streams;
};

class InputReader {
public:
    virtual ~InputReader() = default;
    // The next sample; false at the end of the input.
    virtual bool Next(InputPacket* packet) = 0;
    // How much of the input has been read, 0 to 1, by its bytes; -1 when
    // its size is not known (a pipe).
    virtual double Progress() const = 0;
    virtual ContainerFacts Facts() const { return {}; }
    // False for a raw stream, whose samples carry no times.
    virtual bool HasTimes() const { return false; }
    // True when Next(), after opening and after a seek, leaves out the
    // pictures a decoder entering there cannot make (those before the first
    // I picture, and an open GOP's leading B pictures), or enters where they
    // are all shown before the time sought, and stamps the first sample
    // with the time of the first picture shown.
    virtual bool EntersAtKeyFrames() const { return false; }
    // The time the input starts at, which --start counts from (a
    // container's start time, as ffmpeg's -ss counts), and the time of the
    // first sample pushed (after opening or seeking) when it carries none:
    // a raw stream starts at 0, as players start one.
    virtual int64_t StartTime() const = 0;
    // False where Seek() cannot go (a pipe): --start then decodes the
    // input from its start and leaves out the pictures before its time.
    virtual bool CanSeek() const = 0;
    // To the I picture shown last at or before time (in a raw stream, as
    // the count of its pictures from its start times them), so that
    // Next() goes on from there; false, with the reason in *error, when the
    // input cannot seek. The traits are those of the stream's first
    // sequence header.
    virtual bool Seek(int64_t time, const SequenceTraits& traits, std::string* error) = 0;
    // The headers a decoder entering where the last Seek() went needs first
    // (in a raw stream, the sequence header in force there, with its
    // extensions; empty where none is), or false when the reader does not
    // know them and the stream's first headers stand in.
    virtual bool EntryHeaders(std::vector<uint8_t>* headers) const {
        (void)headers;
        return false;
    }
    // The stream read, for the user: "stream 1 (PID 0x101, program 2)".
    virtual std::string Chosen() const { return "the elementary stream"; }
    // One line per stream of the file.
    virtual std::vector<std::string> Streams() const {
        return {"stream 0: video, MPEG-1/2 video elementary stream"};
    }
    // The file and its streams; a raw stream's one video stream starts at 0
    // and says nothing more (its sequence header does).
    virtual InputSummary Summary() const {
        InputSummary summary;
        summary.format = "elementary";
        summary.startTime = 0;
        summary.streams.resize(1);
        summary.streams[0].type = "video";
        summary.streams[0].startTime = 0;
        return summary;
    }
};

// Which stream of a container to read; -1 where the user chose nothing.
struct StreamChoice {
    int index = -1;
    int pid = -1;
    int program = -1;
    bool Any() const { return index >= 0 || pid >= 0 || program >= 0; }
};

// Opens path ("-" for standard input) once: raw elementary streams (.m1v,
// .m2v, .mpv, or an input whose first start code, after any zero bytes, is
// a sequence header) are read directly, anything else through the demuxer,
// which picks the first MPEG-1/2 video stream unless told otherwise. Null
// with one line in *error when the input cannot be read or has no such
// stream.
std::unique_ptr<InputReader> OpenInput(const std::string& path, const StreamChoice& choice,
                                       int sampleSize, std::string* error);

// Both read the input from its start, the bytes peeked at included.
std::unique_ptr<InputReader> OpenElementaryStream(std::unique_ptr<InputFile> input, int sampleSize);
// Null, with *error empty, when this build has no demuxer.
std::unique_ptr<InputReader> OpenContainer(std::unique_ptr<InputFile> input,
                                           const StreamChoice& choice, std::string* error);

#endif
