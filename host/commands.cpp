/*
 * Lists a plug-in's decoders, probes an input, or decodes it into the chosen outputs. Probe and
 * decode both begin by reading a lead of about 64 KiB, and go on only if a sequence header is
 * found in it. Decoding plays the lead's packets first and then reads on from where the lead
 * ended, so no input is skipped. It puts in one packet at a time and takes out each picture that
 * is ready before the next one, handing it to every sink in turn. A sequence end code follows the
 * input, and the sinks are finished once the decoder is gone.
 */
#include "host/commands.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "host/i420.h"
#include "host/input_reader.h"
#include "host/picture_sink.h"
#include "host/plugin_library.h"
#include "host/progress_bar.h"
#include "host/stream_traits.h"

namespace {

// A threshold and not a cap: ReadLead stops after the packet that reaches it. Samples of 16384
// bytes fill it with exactly four, while a large container packet can overshoot it.
constexpr size_t kProbeBytes = 65536;

// Standard output is flushed first, so that lines already printed come before the message when
// both streams go to the same place.
void Complain(const std::string& message) {
    std::fflush(stdout);
    std::fprintf(stderr, "mpegvideo-host: %s\n", message.c_str());
}

// An empty path selects the default plug-in. A null result has already been reported here, so
// callers only return their exit code.
std::unique_ptr<PluginLibrary> LoadPlugin(const std::string& path) {
    std::string error;
    std::unique_ptr<PluginLibrary> library =
        PluginLibrary::Load(path.empty() ? PluginLibrary::DefaultPath() : path, &error);
    if (library == nullptr) Complain(error);
    return library;
}

// MP2V is preferred and MP1V is the fallback. The callers keep the library loaded for as long as
// they use the decoder's functions.
const DecoderInfo* MpegDecoderOf(const PluginLibrary& library) {
    const DecoderInfo* decoder = library.Find("MP2V");
    if (decoder == nullptr) decoder = library.Find("MP1V");
    if (decoder == nullptr) Complain("the plug-in offers no MPEG video decoder");
    return decoder;
}

// The sample only points into the vector, which must stay alive and unchanged while the sample is
// in use. A time code of -1 stands for none.
MediaSample SampleOf(const std::vector<uint8_t>& bytes, int64_t timeCode) {
    MediaSample sample;
    std::memset(&sample, 0, sizeof sample);
    sample.data = bytes.data();
    sample.length = int32_t(bytes.size());
    sample.offset = 0;
    sample.timeCode = timeCode;
    return sample;
}

// The first packets of the input, kept to be decoded after the probe.
struct Lead {
    // One entry for each packet read, with its own time code, so that decoding can replay them as
    // if they had just been read.
    std::deque<InputPacket> packets;
    // The same packets' bytes joined together, for the header scan and the probe, which each take
    // one block.
    std::vector<uint8_t> bytes;
};

// Input that ends early gives a shorter lead, and empty input an empty one. What is read here is
// gone from the reader, so a caller that goes on to decode must use the lead's packets first.
Lead ReadLead(InputReader& reader) {
    Lead lead;
    InputPacket packet;
    while (lead.bytes.size() < kProbeBytes && reader.Next(&packet)) {
        // The bytes are copied before the packet is moved into the queue, because the move leaves
        // it without them.
        lead.bytes.insert(lead.bytes.end(), packet.bytes.begin(), packet.bytes.end());
        lead.packets.push_back(std::move(packet));
    }
    return lead;
}

}  // namespace

int RunList(const std::string& plugin) {
    std::unique_ptr<PluginLibrary> library = LoadPlugin(plugin);
    if (library == nullptr) return kExitPlugin;
    // The decoder table has no count; an entry whose fourCC is 0 ends it.
    for (const DecoderInfo* info = library->Decoders(); info->fourCC != 0; ++info) {
        std::printf("%-24s %s\n", DecoderName(*info).c_str(), FourCCText(*info).c_str());
    }
    return 0;
}

int RunProbe(const std::string& input, const std::string& plugin) {
    std::unique_ptr<PluginLibrary> library = LoadPlugin(plugin);
    if (library == nullptr) return kExitPlugin;
    const DecoderInfo* decoder = MpegDecoderOf(*library);
    if (decoder == nullptr) return kExitPlugin;
    std::string error;
    // With the whole lead as the sample size, a raw stream delivers it in a single read.
    // Containers keep their own packet sizes.
    std::unique_ptr<InputReader> reader = OpenInput(input, int(kProbeBytes), &error);
    if (reader == nullptr) {
        Complain(error);
        return kExitInput;
    }
    const Lead lead = ReadLead(*reader);
    if (!ScanSequence(lead.bytes).found) {
        Complain("no MPEG video sequence header in the first bytes of " + input);
        return kExitInput;
    }
    StreamInfo info;
    // Cleared, so that a field the plug-in does not fill prints as 0 and not as stray memory.
    std::memset(&info, 0, sizeof info);
    int32_t bitRate = 0;
    const MediaSample sample = SampleOf(lead.bytes, -1);
    decoder->getStreamInfo(&sample, 0, &info, &bitRate, 0);
    std::fflush(stdout);
    std::printf("file:          %s\n", input.c_str());
    std::printf("width:         %d\n", info.width);
    std::printf("height:        %d\n", info.height);
    std::printf("frame rate:    %.3f fps\n", info.frameRate);
    std::printf("aspect ratio:  %d:%d%s\n", info.aspectX, info.aspectY,
                info.aspectX == 1 && info.aspectY == 1 ? " (square samples)" : "");
    std::printf("bit rate:      %d bit/s\n", bitRate);
    return 0;
}

// The lead is scanned and probed before any sink is made, because the Y4M format needs the rate,
// field order and aspect found there.
int RunDecode(const DecodeOptions& options) {
    const bool toStdout = options.y4m == "-";
    if (toStdout && options.frameMd5) {
        Complain("--framemd5 and -o - both write to standard output; choose one");
        return kExitInput;
    }
    std::unique_ptr<PluginLibrary> library = LoadPlugin(options.plugin);
    if (library == nullptr) return kExitPlugin;
    const DecoderInfo* decoder = MpegDecoderOf(*library);
    if (decoder == nullptr) return kExitPlugin;

    std::string error;
    std::unique_ptr<InputReader> reader = OpenInput(options.input, options.sampleSize, &error);
    if (reader == nullptr) {
        Complain(error);
        return kExitInput;
    }
    Lead lead = ReadLead(*reader);
    const SequenceTraits traits = ScanSequence(lead.bytes);
    if (!traits.found) {
        Complain("no MPEG video sequence header in the first bytes of " + options.input);
        return kExitInput;
    }

    // The probe writes its lines on standard output, which a Y4M or the
    // framemd5 lines on standard output must have to themselves.
    StreamInfo info;
    // When the probe is skipped these zeros remain, and the size and rate below come from the
    // container.
    std::memset(&info, 0, sizeof info);
    int32_t bitRate = 0;
    if (!toStdout && !options.frameMd5) {
        const MediaSample sample = SampleOf(lead.bytes, -1);
        decoder->getStreamInfo(&sample, 0, &info, &bitRate, 0);
        std::fflush(stdout);
    }
    const ContainerFacts facts = reader->Facts();
    DecoderConfig config;
    std::memset(&config, 0, sizeof config);
    config.kind = 2;
    config.videoFormat.width = info.width > 0 ? info.width : facts.width;
    config.videoFormat.height = info.height > 0 ? info.height : facts.height;
    // The rate stays a fraction and is divided only for the decoder's configuration: 30000/1001
    // becomes about 29.970.
    Rate rate = RateFromProbe(info.frameRate);
    if (rate.numerator <= 0 && facts.rateNumerator > 0) {
        rate = {facts.rateNumerator, facts.rateDenominator};
    }
    // No rate known: 0 lets the decoder take the stream's own.
    config.videoFormat.frameRate = rate.numerator > 0 ? double(rate.numerator) / rate.denominator : 0;

    std::vector<std::unique_ptr<PictureSink>> sinks;
    // Takes over the sink, or returns false for a null one. If the error text is then still empty,
    // the maker had no reason to give, which the callers below report as an output this build
    // lacks.
    auto add = [&](std::unique_ptr<PictureSink> sink) {
        if (sink == nullptr) return false;
        sinks.push_back(std::move(sink));
        return true;
    };
    if (!options.y4m.empty()) {
        Y4mFormat format;
        format.rate = rate;
        // '?' means that the container does not tell the field order; the one scanned from the
        // stream is used then.
        format.interlacing = facts.fieldOrder != '?' ? facts.fieldOrder : traits.fieldOrder;
        format.aspectX = info.aspectX;
        format.aspectY = info.aspectY;
        if (!add(MakeY4mSink(options.y4m, format, &error))) {
            Complain(error);
            return kExitInput;
        }
    }
    if (options.frameMd5) add(MakeFrameMd5Sink());
    if (!options.pngDirectory.empty() && !add(MakePngSink(options.pngDirectory, &error))) {
        Complain(error.empty() ? "this build writes no PNG pictures" : error);
        return kExitInput;
    }
    if (!options.contactSheet.empty() && !add(MakeContactSheetSink(options.contactSheet, &error))) {
        Complain(error.empty() ? "this build writes no contact sheets" : error);
        return kExitInput;
    }

    // Created after the sinks, so that the early returns above have no decoder to destroy.
    DecoderHandle handle = decoder->createDecoder(&config, 0);
    if (handle == nullptr) {
        Complain("the plug-in could not create a decoder");
        return kExitPlugin;
    }

    ProgressBar progress;
    const auto start = std::chrono::steady_clock::now();
    int64_t pictures = 0, repeats = 0, keyFrames = 0, covered = 0;
    std::vector<uint8_t> packed, previous;
    // Only compared and never read through, since the decoder may fill the same buffer with
    // another picture.
    const uint8_t* previousLuma = nullptr;
    bool failed = false;

    // One sample can complete no picture or several, so this asks until getFrame returns null.
    // After a sink has failed it does nothing.
    auto drain = [&] {
        while (!failed) {
            const DecodedFrame* frame = decoder->getFrame(handle);
            if (frame == nullptr) break;
            // Packed once for each picture, and used both for the comparison with the previous one
            // and by the sinks.
            PackI420(*frame, &packed);
            // A repeat is the same picture again: same planes, same bytes. A
            // still coded twice into one frame buffer looks the same to a host.
            if (frame->planeY == previousLuma && packed == previous) ++repeats;
            previousLuma = frame->planeY;
            keyFrames += frame->keyFrame;
            covered += frame->duration;
            // Borrows the frame and the packed bytes. Both change with the next picture, so a sink
            // can rely on them only during Add.
            const PictureInfo picture{frame, &packed, pictures};
            for (auto& sink : sinks) {
                if (!sink->Add(picture, &error)) {
                    failed = true;
                    break;
                }
            }
            ++pictures;
            // After the swap, previous holds this picture, and packed holds the older buffer,
            // which the next PackI420 overwrites without a copy being made.
            previous.swap(packed);
        }
    };

    InputPacket packet;
    while (!failed) {
        if (!lead.packets.empty()) {
            packet = std::move(lead.packets.front());
            lead.packets.pop_front();
        } else if (!reader->Next(&packet)) {
            break;
        }
        const MediaSample sample = SampleOf(packet.bytes, packet.timeCode);
        decoder->putData(handle, &sample);
        drain();
        progress.Update(pictures, reader->Progress());
    }
    // libmpeg2 shows the last reference picture on a sequence end code only.
    const std::vector<uint8_t> sequenceEnd = {0x00, 0x00, 0x01, 0xB7};
    // This is also put in after a sink has failed, but drain then returns at once.
    const MediaSample end = SampleOf(sequenceEnd, -1);
    decoder->putData(handle, &end);
    drain();
    decoder->destroyDecoder(handle);
    progress.Finish();

    // Stops at the first failure, so that the error text is that sink's own.
    for (auto& sink : sinks) {
        if (failed) break;
        failed = !sink->Finish(&error);
    }
    if (failed) {
        Complain(error);
        return kExitInput;
    }
    // The time runs from before the first packet and includes packing, the sinks' work and their
    // finishing. The covered time is in 100 ns units: 125000000 / 1e7 gives 12.5 s.
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr,
                 "%" PRId64 " pictures (%" PRId64 " repeats, %" PRId64
                 " key frames), %.3f s of video, decoded in %.3f s (%.0f pictures/s)\n",
                 pictures, repeats, keyFrames, covered / 1e7, seconds,
                 seconds > 0 ? pictures / seconds : 0.0);
    return 0;
}
