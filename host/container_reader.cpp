// Program and transport streams, demuxed by libavformat.
#include "host/input_reader.h"

#ifdef MPEGVIDEO_HOST_HAS_LIBAVFORMAT

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

// The unit of the host's time codes, as a time base for av_rescale_q.
constexpr AVRational kHundredNanoseconds = {1, 10000000};

// Delivers the packets of one video stream from an opened container. It owns the format context
// and a single packet that is reused for each read.
class ContainerReader : public InputReader {
public:
    // Takes over the context: after this the caller must not close it.
    ContainerReader(AVFormatContext* format, int stream) : format(format), stream(stream) {
        packet = av_packet_alloc();
    }
    ~ContainerReader() override {
        av_packet_free(&packet);
        avformat_close_input(&format);
    }

    bool Next(InputPacket* out) override {
        // The packet has to be released on each path before it is read into again, or its buffer
        // would leak. The end of the file and a read error both end the loop with false.
        while (av_read_frame(format, packet) >= 0) {
            if (packet->stream_index != stream || packet->size <= 0) {
                av_packet_unref(packet);
                continue;
            }
            // Copied, because the unref below gives up the packet's hold on this data.
            out->bytes.assign(packet->data, packet->data + packet->size);
            const AVRational timeBase = format->streams[stream]->time_base;
            // Converts from the stream's own time base: 180000 in units of 1/90000 s becomes
            // 20000000, which is 2 s. Without a presentation time it is -1.
            out->timeCode = packet->pts == AV_NOPTS_VALUE
                                ? -1
                                : av_rescale_q(packet->pts, timeBase, kHundredNanoseconds);
            av_packet_unref(packet);
            return true;
        }
        return false;
    }

    // Measured by the byte position in the file and not by time. It stays 0 when the size is
    // unknown, and is held to at most 1.
    double Progress() const override {
        const int64_t size = format->pb ? avio_size(format->pb) : 0;
        if (size <= 0) return 0;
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
        // Any order not listed keeps the default of ContainerFacts.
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

private:
    AVFormatContext* format;
    AVPacket* packet;
    int stream;
};

}  // namespace

// Until the reader takes over the context at the end, each failure has to close it. Only a failed
// avformat_open_input needs no closing, as it frees the context itself.
std::unique_ptr<InputReader> OpenContainer(const std::string& path, std::string* error) {
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
        *error = path + " is neither an MPEG video elementary stream nor a container this host reads";
        return nullptr;
    }
    // Reads ahead for the codec, size and rate, which program and transport streams may not give
    // before their packets are parsed.
    if (avformat_find_stream_info(format, nullptr) < 0) {
        avformat_close_input(&format);
        *error = "cannot read the streams of " + path;
        return nullptr;
    }
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream < 0) {
        avformat_close_input(&format);
        *error = path + " has no video stream";
        return nullptr;
    }
    const AVCodecID codec = format->streams[stream]->codecpar->codec_id;
    if (codec != AV_CODEC_ID_MPEG1VIDEO && codec != AV_CODEC_ID_MPEG2VIDEO) {
        avformat_close_input(&format);
        *error = path + ": the video is " + avcodec_get_name(codec) + ", not MPEG-1/2 video";
        return nullptr;
    }
    // Lets the demuxer drop the other streams early; Next still checks the index of each packet.
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (int(i) != stream) format->streams[i]->discard = AVDISCARD_ALL;
    }
    return std::unique_ptr<InputReader>(new ContainerReader(format, stream));
}

#else

// Leaves the error text untouched, from which OpenInput tells that containers are not supported.
std::unique_ptr<InputReader> OpenContainer(const std::string&, std::string*) { return nullptr; }

#endif
