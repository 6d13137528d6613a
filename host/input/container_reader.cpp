// Program, transport and MXF streams, demuxed by libavformat (in the media
// module).
#include "host/media_entry.h"

#include "host/input/coded_picture.h"
#include "host/input/input_reader.h"
#include "host/input/full_decode_count.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

constexpr int64_t kUnitsPerSecond = 10000000;
constexpr AVRational kHundredNanoseconds = {1, kUnitsPerSecond};

bool IsMpegVideo(const AVStream& stream) {
    const AVCodecID codec = stream.codecpar->codec_id;
    return stream.codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
           (codec == AV_CODEC_ID_MPEG1VIDEO || codec == AV_CODEC_ID_MPEG2VIDEO);
}

// The number of the first program that holds the stream, else -1.
int ProgramOf(const AVFormatContext& format, int stream) {
    for (unsigned p = 0; p < format.nb_programs; ++p) {
        const AVProgram& program = *format.programs[p];
        for (unsigned i = 0; i < program.nb_stream_indexes; ++i) {
            if (int(program.stream_index[i]) == stream) return program.id;
        }
    }
    return -1;
}

bool HasPids(const AVFormatContext& format) {
    return std::string(format.iformat->name) == "mpegts";
}

// "stream 1 (PID 0x101, program 2)"
std::string Name(const AVFormatContext& format, int stream) {
    std::string name = "stream " + std::to_string(stream);
    if (!HasPids(format)) return name;
    char pid[64];
    std::snprintf(pid, sizeof pid, " (PID 0x%x", unsigned(format.streams[stream]->id));
    name += pid;
    const int program = ProgramOf(format, stream);
    if (program >= 0) name += ", program " + std::to_string(program);
    return name + ")";
}

std::string Describe(const AVFormatContext& format, int index) {
    const AVStream& stream = *format.streams[index];
    const AVCodecParameters& codec = *stream.codecpar;
    const char* type = av_get_media_type_string(codec.codec_type);
    std::string line = Name(format, index) + ": " + (type ? type : "data") + ", " +
                       avcodec_get_name(codec.codec_id);
    if (codec.codec_type == AVMEDIA_TYPE_VIDEO && codec.width > 0) {
        char size[64];
        std::snprintf(size, sizeof size, " %dx%d", codec.width, codec.height);
        line += size;
        if (stream.avg_frame_rate.num > 0 && stream.avg_frame_rate.den > 0) {
            std::snprintf(size, sizeof size, ", %.3f fps", av_q2d(stream.avg_frame_rate));
            line += size;
        }
    }
    return line;
}

// libavformat's own choice of video stream (its default flag, then the
// frames seen, bit rate and size), among the streams keep() lets through.
template <typename Keep>
int BestStream(AVFormatContext* format, Keep keep) {
    std::vector<AVMediaType> types;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        AVCodecParameters* codec = format->streams[i]->codecpar;
        types.push_back(codec->codec_type);
        if (!keep(int(i))) codec->codec_type = AVMEDIA_TYPE_UNKNOWN;
    }
    const int best = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    for (unsigned i = 0; i < format->nb_streams; ++i) format->streams[i]->codecpar->codec_type = types[i];
    return best;
}

// libavformat reads the input through this, so that the bytes peeked at
// are read again and a pipe is read once.
int ReadInput(void* opaque, uint8_t* buffer, int size) {
    InputFile& input = *static_cast<InputFile*>(opaque);
    const size_t count = input.Read(buffer, size_t(size));
    if (count > 0) return int(count);
    return input.ReadError() != 0 ? AVERROR(input.ReadError()) : AVERROR_EOF;
}

int64_t SeekInput(void* opaque, int64_t offset, int whence) {
    InputFile& input = *static_cast<InputFile*>(opaque);
    const int64_t size = input.Size();
    if (whence & AVSEEK_SIZE) return size;
    whence &= ~AVSEEK_FORCE;
    const int64_t to = whence == SEEK_SET   ? offset
                       : whence == SEEK_CUR ? input.Position() + offset
                       : whence == SEEK_END ? size + offset
                                            : -1;
    return input.Seek(to) ? to : AVERROR(EIO);
}

struct IoCloser {
    void operator()(AVIOContext* io) const {
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
};

struct FormatCloser {
    void operator()(AVFormatContext* format) const { avformat_close_input(&format); }
};

struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

using Io = std::unique_ptr<AVIOContext, IoCloser>;
using Format = std::unique_ptr<AVFormatContext, FormatCloser>;

// How far Next() reads ahead for the next I or P picture.
constexpr size_t kLookAhead = 64;
constexpr int64_t kNone = AV_NOPTS_VALUE;

class ContainerReader : public InputReader {
public:
    ContainerReader(std::unique_ptr<InputFile> input, Io io, Format opened, int stream)
        : input(std::move(input)), io(std::move(io)), format(std::move(opened)),
          packet(av_packet_alloc()), stream(stream) {
        // ffmpeg's -ss counts from the container's start time, the earliest
        // of all its streams, not the video's own.
        const AVStream& video = *format->streams[stream];
        if (format->start_time != AV_NOPTS_VALUE) {
            startTime = av_rescale_q(format->start_time, AV_TIME_BASE_Q, kHundredNanoseconds);
        } else if (video.start_time != AV_NOPTS_VALUE) {
            startTime = av_rescale_q(video.start_time, video.time_base, kHundredNanoseconds);
        }
    }

    bool Next(InputPacket* out) override {
        while (Fill(1)) {
            Read& front = ahead.front();
            if (entering) {
                // A packet without a picture may hold the sequence header
                // the decoder needs, or the end of a picture cut off.
                const bool entry = front.picture.type == kIPicture &&
                                   (sequenceKnown || front.picture.sequenceHeader);
                if (!entry && (front.picture.type != 0 || !front.picture.sequenceHeader)) {
                    ahead.pop_front();
                    continue;
                }
                sequenceKnown = sequenceKnown || front.picture.sequenceHeader;
                if (entry) {
                    Enter();
                    return Hand(out);
                }
            }
            Resolve(0);
            Read& taken = ahead.front();
            // A time that would put the picture before one shown earlier
            // (a damaged index, a clock gone wrong) is left out: the
            // plug-in times the picture one frame after the one before.
            if (!order.Keeps(taken.picture.type, taken.time)) taken.time = kNone;
            return Hand(out);
        }
        return false;
    }

    double Progress() const override {
        const int64_t size = avio_size(format->pb);
        if (size <= 0) return -1;
        const double done = double(avio_tell(format->pb)) / double(size);
        return done > 1 ? 1 : done;
    }

    ContainerFacts Facts() const override {
        const AVStream* video = format->streams[stream];
        ContainerFacts facts;
        facts.width = video->codecpar->width;
        facts.height = video->codecpar->height;
        // The average rate; the "real" rate of soft-telecined streams is the
        // field rate.
        if (video->avg_frame_rate.num > 0 && video->avg_frame_rate.den > 0) {
            facts.rateNumerator = video->avg_frame_rate.num;
            facts.rateDenominator = video->avg_frame_rate.den;
        }
        switch (video->codecpar->field_order) {
        case AV_FIELD_PROGRESSIVE: facts.fieldOrder = 'p'; break;
        case AV_FIELD_TT:
        case AV_FIELD_TB: facts.fieldOrder = 't'; break;
        case AV_FIELD_BB:
        case AV_FIELD_BT: facts.fieldOrder = 'b'; break;
        default: break;
        }
        return facts;
    }

    bool HasTimes() const override { return true; }
    bool EntersAtKeyFrames() const override { return true; }
    int64_t StartTime() const override { return startTime; }
    std::string Chosen() const override { return Name(*format, stream); }

    std::vector<std::string> Streams() const override {
        std::vector<std::string> lines;
        for (unsigned i = 0; i < format->nb_streams; ++i) lines.push_back(Describe(*format, int(i)));
        return lines;
    }

    InputSummary Summary() const override {
        InputSummary summary;
        summary.format = format->iformat->name;
        summary.startTime = startTime;
        if (format->duration > 0) {
            summary.duration = av_rescale_q(format->duration, AV_TIME_BASE_Q, kHundredNanoseconds);
        }
        summary.chosen = stream;
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            const AVStream& s = *format->streams[i];
            const AVCodecParameters& codec = *s.codecpar;
            StreamSummary line;
            line.index = int(i);
            if (HasPids(*format)) line.pid = s.id;
            line.program = ProgramOf(*format, int(i));
            const char* type = av_get_media_type_string(codec.codec_type);
            line.type = type ? type : "data";
            line.codec = avcodec_get_name(codec.codec_id);
            line.width = codec.width;
            line.height = codec.height;
            if (s.avg_frame_rate.num > 0 && s.avg_frame_rate.den > 0) {
                line.frameRate = {s.avg_frame_rate.num, s.avg_frame_rate.den};
            }
            if (codec.sample_aspect_ratio.num > 0 && codec.sample_aspect_ratio.den > 0) {
                line.sampleAspect = {codec.sample_aspect_ratio.num, codec.sample_aspect_ratio.den};
            }
            line.bitRate = codec.bit_rate;
            if (s.start_time != AV_NOPTS_VALUE) {
                line.startTime = av_rescale_q(s.start_time, s.time_base, kHundredNanoseconds);
            }
            summary.streams.push_back(line);
        }
        return summary;
    }

    // libavformat's seek lands on a key frame where the container indexes
    // them, but a transport or program stream is searched by the packets'
    // decoding times and lands on any packet before the time: the packets
    // are read on from there to the time, and when no I picture shown at or
    // before it turns up, the seek goes back further, by a tenth of a second
    // and then twice as far each time, until the file's start, which is
    // then entered as on opening. A container that would seek by an index
    // but gives its I and P pictures no PTS has none (an MXF file without
    // an index, which libavformat then seeks by its bit rate, and stamps
    // the packets there as if that were exact): it is decoded from its
    // start.
    bool CanSeek() const override { return (format->pb->seekable & AVIO_SEEKABLE_NORMAL) != 0; }

    bool Seek(int64_t time, const SequenceTraits& traits, std::string* error) override {
        if ((format->pb->seekable & AVIO_SEEKABLE_NORMAL) == 0) {
            *error = input->Name() + " cannot seek";
            return false;
        }
        const AVRational timeBase = format->streams[stream]->time_base;
        const bool unindexed = !SearchesByTimes() && anchorWithoutPts;
        const Rate rate = traits.frameRate;
        const int64_t frame = rate.numerator > 0 ? kUnitsPerSecond * rate.denominator / rate.numerator : 0;
        // (CountFromStart() rewinds, which drops the counts of a seek before.)
        keyCounts = !unindexed && frame > 0 ? CountFromStart(time) : std::vector<KeyCount>();
        entryFrame = frame;
        for (int64_t to = time, back = kUnitsPerSecond / 10; to > startTime && !unindexed; back *= 2) {
            const int64_t target = av_rescale_q(to, kHundredNanoseconds, timeBase);
            if (av_seek_frame(format.get(), stream, target, AVSEEK_FLAG_BACKWARD) < 0) break;
            if (ReadToLastKeyFrame(time)) {
                // The decoder was given the stream's sequence before the seek.
                entering = true;
                sequenceKnown = true;
                return true;
            }
            to = std::max(startTime, to - back);
        }
        if (Rewind()) return true;
        *error = "cannot seek in " + input->Name();
        return false;
    }

private:
    // A packet read, with the times libavformat gives it (100 ns units, or
    // kNone) and the time it is shown at, once Resolve() has found it.
    struct Read {
        InputPacket packet;
        CodedPicture picture;
        int64_t pts = kNone;
        int64_t dts = kNone;
        int64_t time = kNone;
        bool resolved = false;
    };

    // The whole decode, from the stream's start, counted up to the first I
    // picture an entered decoder can start at after time, or as far as the
    // count is certain. Also sets fullDecodeStart.
    std::vector<KeyCount> CountFromStart(int64_t time) {
        fullDecodeStart = kNone;
        if (!Rewind()) return {};
        FullDecodeCount count;
        for (InputPacket packet;;) {
            if (!Next(&packet)) {
                count.End();
                break;
            }
            if (fullDecodeStart == kNone) fullDecodeStart = packet.timeCode < 0 ? startTime : packet.timeCode;
            if (!count.Add(packet, time)) break;
        }
        return count.Keys();
    }

    // The plug-in stamps the full decode on one frame grid from its first
    // time on, as long as the container's times stay within its jitter of
    // it; where pictures repeat a field, a container's times run by fields
    // and lie up to half a frame off that grid. So after a seek the I
    // pictures are timed on the grid, where the count from the start gives
    // their place on it and the container's time is within the plug-in's
    // jitter of it (else the container's time jumped, and the plug-in took
    // the jump). Where the count is known, only the I pictures it found
    // to be entries are entered at: an entered decoder makes the full
    // decode's pictures there. A stream that starts at time 0 has its grid
    // set by its second time code, which the count does not follow: it
    // keeps the container's times.
    const KeyCount* CountOf(const Read& read) const {
        for (const KeyCount& key : keyCounts) {
            if (key.time == read.time) return &key;
        }
        return nullptr;
    }

    // The time the full decode gives the returned'th picture, or kNone
    // where it does not follow the grid there.
    int64_t GridTime(int64_t returned, int64_t containerTime) const {
        if (fullDecodeStart <= 0 || containerTime == kNone) return kNone;
        const int64_t grid = fullDecodeStart + returned * entryFrame;
        return std::llabs(grid - containerTime) <= 5 * entryFrame ? grid : kNone;
    }

    // Whether a seek to time may enter at the packet read.
    bool EntryAtOrBefore(const Read& read, int64_t time) const {
        if (read.picture.type != kIPicture || read.time == kNone) return false;
        if (keyCounts.empty()) return read.time <= time;
        const KeyCount* key = CountOf(read);
        if (key == nullptr) return false;
        const int64_t grid = GridTime(key->keyCount, read.time);
        return (grid != kNone ? grid : read.time) <= time;
    }

    // The front packet, handed out.
    bool Hand(InputPacket* out) {
        Read& taken = ahead.front();
        *out = std::move(taken.packet);
        out->timeCode = taken.time == kNone ? -1 : taken.time;
        ahead.pop_front();
        return true;
    }

    // Transport and program streams: a seek searches the packets' times.
    bool SearchesByTimes() const { return (format->iformat->flags & AVFMT_TS_DISCONT) != 0; }

    // To the file's start, to be entered as on opening. An MXF file counts
    // its packets' times from where a seek to a time puts it, and not
    // after a seek to a byte position.
    bool Rewind() {
        ahead.clear();
        keyCounts.clear();
        entering = true;
        sequenceKnown = false;
        if (SearchesByTimes()) return av_seek_frame(format.get(), -1, 0, AVSEEK_FLAG_BYTE) >= 0;
        const AVStream& video = *format->streams[stream];
        const int64_t first = video.start_time != AV_NOPTS_VALUE ? video.start_time : 0;
        return av_seek_frame(format.get(), stream, first, AVSEEK_FLAG_BACKWARD) >= 0;
    }

    // The times handed out, in the order the pictures are shown: an I or P
    // picture after the one before it, a B picture between the pictures
    // it is shown between.
    struct DisplayOrder {
        int64_t anchor = kNone;  // the last I or P picture's time
        int64_t shown = kNone;   // the time shown last before it
        // Whether a picture of the type at the time keeps the order; if so,
        // it is taken in.
        bool Keeps(int type, int64_t time) {
            if (time == kNone || type == 0) return true;
            if (type == kBPicture) {
                if ((shown != kNone && time <= shown) || (anchor != kNone && time >= anchor)) return false;
                shown = time;
                return true;
            }
            if (anchor != kNone && time <= anchor) return false;
            shown = anchor;
            anchor = time;
            return true;
        }
    };

    // Reads until ahead holds count packets; false at the end before that.
    bool Fill(size_t count) {
        while (ahead.size() < count) {
            if (!ReadVideoPacket()) return false;
            const AVRational timeBase = format->streams[stream]->time_base;
            Read read;
            read.packet.bytes.assign(packet->data, packet->data + packet->size);
            read.picture = ReadCodedPicture(packet->data, size_t(packet->size));
            if (packet->pts != AV_NOPTS_VALUE) {
                read.pts = av_rescale_q(packet->pts, timeBase, kHundredNanoseconds);
            }
            if (packet->dts != AV_NOPTS_VALUE) {
                read.dts = av_rescale_q(packet->dts, timeBase, kHundredNanoseconds);
            }
            av_packet_unref(packet.get());
            anchorWithoutPts = anchorWithoutPts || (read.picture.IsAnchor() && read.pts == kNone);
            ahead.push_back(std::move(read));
        }
        return true;
    }

    // The index in ahead of the first I or P picture from index from on,
    // reading as far as it takes (up to kLookAhead packets); ahead.size()
    // when there is none.
    size_t NextAnchor(size_t from) {
        for (size_t i = from; i < from + kLookAhead && Fill(i + 1); ++i) {
            if (ahead[i].picture.IsAnchor()) return i;
        }
        return ahead.size();
    }

    // The time a packet's picture is shown at: its PTS, else as libavformat
    // and libavcodec present it. An I or P picture without one (an MXF file
    // without an index gives those a DTS alone) is shown when the next I or
    // P picture is decoded, at that one's DTS; a B picture as it is decoded.
    void Resolve(size_t index) {
        if (ahead[index].resolved) return;
        int64_t time = ahead[index].pts;
        if (time == kNone && ahead[index].picture.IsAnchor()) {
            const size_t next = NextAnchor(index + 1);
            if (next < ahead.size()) time = ahead[next].dts;
        }
        if (time == kNone) time = ahead[index].dts;
        ahead[index].time = time;
        ahead[index].resolved = true;
    }

    // At the first I picture of the stream, or after a seek: the B
    // pictures that follow it but are shown before it refer to the picture
    // before it, which the decoder never had, unless its GOP is closed (and
    // its link not broken); they are left out, as ffmpeg leaves them out.
    // The plug-in gives the first picture it returns the first time code
    // pushed, so the I picture carries the time of the first picture shown.
    void Enter() {
        entering = false;
        const CodedPicture& key = ahead.front().picture;
        const bool leadsDecodable = key.gopHeader && key.closedGop && !key.brokenLink;
        size_t next = NextAnchor(1);
        if (!leadsDecodable) {
            const auto from = ahead.begin() + 1, to = ahead.begin() + std::ptrdiff_t(next);
            next -= size_t(std::count_if(from, to, [](const Read& r) { return r.picture.type == 3; }));
            ahead.erase(std::remove_if(from, to, [](const Read& r) { return r.picture.type == 3; }), to);
        }
        Resolve(0);
        const int64_t own = ahead.front().time;
        int64_t first = own;
        for (size_t i = 1; i < next; ++i) {
            Resolve(i);
            if (ahead[i].time != kNone && (first == kNone || ahead[i].time < first)) first = ahead[i].time;
        }
        if (const KeyCount* key = CountOf(ahead.front())) {
            const int64_t grid = GridTime(leadsDecodable ? key->count : key->keyCount, first);
            if (grid != kNone) first = grid;
        }
        ahead.front().time = first;
        order = {};
        order.anchor = own != kNone ? own : first;
        order.shown = first != kNone ? first - 1 : kNone;
    }

    // The next packet of the stream into this->packet; false at the end.
    bool ReadVideoPacket() {
        av_packet_unref(packet.get());
        while (av_read_frame(format.get(), packet.get()) >= 0) {
            if (packet->stream_index == stream && packet->size > 0) return true;
            av_packet_unref(packet.get());
        }
        return false;
    }

    // Reads up to the first packet decoded after time, keeping in ahead the
    // packets from the last I picture shown at or before time on (none
    // decoded after time can be one); false when there is none.
    bool ReadToLastKeyFrame(int64_t time) {
        ahead.clear();
        bool found = false;
        for (size_t i = 0; Fill(i + 1);) {
            Resolve(i);
            const Read& read = ahead[i];
            if (EntryAtOrBefore(read, time)) {
                ahead.erase(ahead.begin(), ahead.begin() + std::ptrdiff_t(i));
                i = 0;
                found = true;
            }
            const int64_t decoded = ahead[i].dts != kNone ? ahead[i].dts : ahead[i].time;
            if (decoded != kNone && decoded > time) break;
            if (found) {
                ++i;
            } else {
                ahead.pop_front();
            }
        }
        return found;
    }

    std::unique_ptr<InputFile> input;
    Io io;
    Format format;
    std::unique_ptr<AVPacket, PacketFreer> packet;
    int stream;
    int64_t startTime = 0;
    std::deque<Read> ahead;  // read, not yet handed out
    // Until the first I picture handed out after opening or seeking; the
    // pictures before it are left out, as they refer to pictures the
    // decoder never had.
    bool entering = true;
    // Whether the decoder has a sequence header before the packet at the
    // front: at opening, the first I picture must carry one.
    bool sequenceKnown = false;
    bool anchorWithoutPts = false;  // an I or P picture read had no PTS
    DisplayOrder order;             // of the times handed out since the entry
    // For the last seek: the time of the full decode's first sample, the
    // count of its pictures before each I picture it may enter at, and
    // the plug-in's frame duration.
    int64_t fullDecodeStart = kNone;
    std::vector<KeyCount> keyCounts;
    int64_t entryFrame = 0;
};

// The stream to decode, else -1 with the reason in *error.
int ChooseStream(AVFormatContext* format, const std::string& path, const StreamChoice& choice,
                 std::string* error) {
    const int count = int(format->nb_streams);
    int stream = -1;
    if (choice.index >= 0) {
        if (choice.index >= count) {
            *error = "--stream " + std::to_string(choice.index) + ": " + path + " has " +
                     std::to_string(count) + " streams, numbered from 0";
            return -1;
        }
        stream = choice.index;
    } else if (choice.pid >= 0) {
        for (int i = 0; i < count && HasPids(*format); ++i) {
            if (format->streams[i]->id == choice.pid) stream = i;
        }
        if (stream < 0) {
            *error = "--pid: " + path + " has no stream with PID " + std::to_string(choice.pid);
            return -1;
        }
    } else {
        bool programFound = choice.program < 0;
        stream = BestStream(format, [&](int i) {
            if (choice.program < 0) return IsMpegVideo(*format->streams[i]);
            const bool inProgram = ProgramOf(*format, i) == choice.program;
            programFound = programFound || inProgram;
            return inProgram && IsMpegVideo(*format->streams[i]);
        });
        if (!programFound) {
            *error = "--program: " + path + " has no program " + std::to_string(choice.program);
            return -1;
        }
        if (stream < 0) {
            // Name the video that is there instead, the program's own.
            const int video = BestStream(format, [&](int i) {
                return choice.program < 0 || ProgramOf(*format, i) == choice.program;
            });
            const std::string where =
                path + (choice.program >= 0 ? ": program " + std::to_string(choice.program) : "");
            if (video < 0) {
                *error = where + " has no video stream";
            } else {
                *error = where + " has no MPEG-1/2 video; its video is " +
                         avcodec_get_name(format->streams[video]->codecpar->codec_id);
            }
            return -1;
        }
    }
    if (!IsMpegVideo(*format->streams[stream])) {
        *error = path + ": " + Describe(*format, stream) + " is not MPEG-1/2 video";
        return -1;
    }
    return stream;
}

}  // namespace

std::unique_ptr<InputReader> MediaOpenContainer(std::unique_ptr<InputFile> input,
                                                const StreamChoice& choice, std::string* error) {
    av_log_set_level(AV_LOG_QUIET);
    const std::string& path = input->Name();
    constexpr int kBufferSize = 65536;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
    Io io(buffer ? avio_alloc_context(buffer, kBufferSize, 0, input.get(), ReadInput, nullptr,
                                      input->CanSeek() ? SeekInput : nullptr)
                 : nullptr);
    AVFormatContext* opened = io ? avformat_alloc_context() : nullptr;
    if (opened == nullptr) {
        if (io == nullptr) av_free(buffer);
        *error = "out of memory for the demuxer";
        return nullptr;
    }
    opened->pb = io.get();
    // The name still tells the demuxer the file's kind by its extension.
    if (avformat_open_input(&opened, path.c_str(), nullptr, nullptr) < 0) {
        *error = path + " is neither an MPEG video elementary stream nor a container this host reads";
        return nullptr;
    }
    Format format(opened);
    if (avformat_find_stream_info(format.get(), nullptr) < 0) {
        *error = "cannot read the streams of " + path;
        return nullptr;
    }
    const int stream = ChooseStream(format.get(), path, choice, error);
    if (stream < 0) return nullptr;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (int(i) != stream) format->streams[i]->discard = AVDISCARD_ALL;
    }
    return std::unique_ptr<InputReader>(
        new ContainerReader(std::move(input), std::move(io), std::move(format), stream));
}
