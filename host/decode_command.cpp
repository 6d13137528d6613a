// decode: configures the decoder and the outputs, runs the loop, and makes
// the outputs appear only when every one of them is complete.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host/count_text.h"
#include "host/decode_loop.h"
#include "host/host_setup.h"
#include "host/interruption.h"
#include "host/output/output_file.h"
#include "host/seek_to_start.h"
#include "host/silenced_output.h"

namespace {

using Sinks = std::vector<std::unique_ptr<PictureSink>>;

struct Configuration {
    DecoderConfig config;
    PictureFormat format;
    bool fallbackRate = false;  // the header's rate is reserved, and nothing else gives one
};

// ffmpeg's rate for a stream that gives none.
constexpr Rate kFallbackRate = {25, 1};

// From the first sequence header: through the plug-in's probe, as a media
// application does (its lines kept off standard output), or from what the
// host read of it; the container says what neither gives.
Configuration Configure(const Setup& setup, bool probe) {
    const ContainerFacts facts = setup.reader->Facts();
    const SequenceTraits& traits = setup.lead.traits;
    int width = traits.width, height = traits.height;
    Rate rate = traits.frameRate;
    if (probe) {
        const SilencedOutput silenced;
        int32_t bitRate = 0;
        const StreamInfo info = ProbeLead(setup, &bitRate);
        width = info.width;
        height = info.height;
        rate = RateFromProbe(info.frameRate);
    }
    Configuration c;
    std::memset(&c.config, 0, sizeof c.config);
    c.config.kind = 2;
    c.config.videoFormat.width = width > 0 ? width : facts.width;
    c.config.videoFormat.height = height > 0 ? height : facts.height;
    // A reserved frame rate code gives no times of its own (the plug-in
    // would stamp every picture 0): the container's rate, else the
    // fallback, said on standard error.
    const bool reserved = traits.found && traits.frameRate.numerator <= 0;
    if ((rate.numerator <= 0 || reserved) && facts.rateNumerator > 0) {
        rate = {facts.rateNumerator, facts.rateDenominator};
    } else if (reserved) {
        rate = kFallbackRate;
        c.fallbackRate = true;
    }
    // No rate known: 0 lets the decoder take the stream's own.
    c.config.videoFormat.frameRate = rate.numerator > 0 ? double(rate.numerator) / rate.denominator : 0;
    c.format.rate = rate;
    c.format.interlacing = facts.fieldOrder != '?' ? facts.fieldOrder : traits.fieldOrder;
    c.format.sampleAspect = SampleAspect(traits);
    c.format.centredChroma = !traits.mpeg2;
    return c;
}

// The outputs, and where each one's pictures go as they come: standard
// output, a FIFO or a device ("" for one that appears only when the run
// succeeds, or is written only at its end).
struct Outputs {
    Sinks sinks;
    std::vector<std::string> streamedTo;
};

bool MakeSinks(const DecodeOptions& options, const PictureFormat& format, const SheetLayout& sheet,
               Outputs* outputs, std::string* error) {
    auto add = [&](std::unique_ptr<PictureSink> sink, const char* unsupported,
                   const std::string& streamedTo) {
        if (sink == nullptr && error->empty()) *error = unsupported;
        if (sink == nullptr) return false;
        outputs->sinks.push_back(std::move(sink));
        outputs->streamedTo.push_back(streamedTo);
        return true;
    };
    const std::string y4mPlace = options.y4m == "-"              ? "standard output"
                                 : WritesInPlace(options.y4m) ? options.y4m
                                                              : "";
    if (!options.y4m.empty() && !add(MakeY4mSink(options.y4m, format, error), "", y4mPlace)) {
        return false;
    }
    if (options.frameMd5) add(MakeFrameMd5Sink(format), "", "standard output");
    if (options.md5) add(MakeMd5Sink(), "", "");
    if (!options.pngDirectory.empty() &&
        !add(MakePngSink(options.pngDirectory, error), "this build writes no PNG pictures", "")) {
        return false;
    }
    return options.contactSheet.empty() ||
           add(MakeContactSheetSink(options.contactSheet, format, sheet, error),
               "this build writes no contact sheets", "");
}

// "interrupted by SIGINT: 1442 pictures went to standard output; no other
// output written", or "interrupted by SIGTERM after 57 pictures; no output
// written".
std::string InterruptedText(const Outputs& outputs, const DecodeTally& tally) {
    std::string streamed;
    size_t others = 0;
    for (size_t i = 0; i < outputs.sinks.size(); ++i) {
        if (outputs.streamedTo[i].empty()) {
            ++others;
            continue;
        }
        const int64_t taken = i < tally.taken.size() ? tally.taken[i] : 0;
        streamed += (streamed.empty() ? ": " : ", ") + CountText(taken, "picture") + " went to " +
                    outputs.streamedTo[i];
    }
    const std::string signal = std::string("interrupted by ") + SignalName(Interruption());
    if (streamed.empty()) {
        return signal + " after " + CountText(tally.pictures, "picture") + "; no output written";
    }
    return signal + streamed + (others > 0 ? "; no other output written" : "");
}

// "decoding stream 1 (PID 0x101, program 2): MPEG-2 720x576, 25.000 fps"
void SayWhatIsDecoded(const Setup& setup, const Configuration& c) {
    const SequenceTraits& traits = setup.lead.traits;
    char text[128];
    std::snprintf(text, sizeof text, "%s %dx%d", traits.mpeg2 ? "MPEG-2" : "MPEG-1", traits.width,
                  traits.height);
    // The text is copied into the line here, so the same buffer can take the frame rate below.
    std::string line = "decoding " + setup.reader->Chosen() + ": " + text;
    // The format's rate can be 0 after a probe that found none; the header's is shown then, and if
    // that is missing too the rate is left out.
    const Rate rate = c.format.rate.numerator > 0 ? c.format.rate : traits.frameRate;
    if (rate.numerator > 0) {
        std::snprintf(text, sizeof text, ", %.3f fps", double(rate.numerator) / rate.denominator);
        line += text;
    }
    std::fprintf(stderr, "%s\n", line.c_str());
}

// "12.500 s", as the summary gives times.
std::string StartText(int64_t start) {
    // Takes 100 ns units: 125000000 gives "12.500 s".
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", start / 1e7);
    return text;
}

// "from 12.500 s on", "before 20.000 s", "from 12.500 s to 20.000 s":
// where pictures were looked for.
std::string RangeText(const DecodeOptions& options, int64_t to) {
    if (options.start < 0) return "before " + StartText(to);
    if (options.to < 0 && options.duration < 0) return "from " + StartText(options.start) + " on";
    return "from " + StartText(options.start) + " to " + StartText(to);
}

}  // namespace

int RunDecode(const DecodeOptions& options) {
    const bool toStdout = options.y4m == "-";
    for (const std::string& output : {options.y4m, options.contactSheet}) {
        if (!output.empty() && IsSameFile(output, options.input)) {
            Complain("cannot write " + output + ": it is the input file");
            return kExitFailure;
        }
    }
    Setup setup;
    if (const int code = LoadDecoder(options.plugin, &setup); code != 0) return code;
    if (const int code = OpenAndSearch(options, &setup); code != 0) return code;

    // A quiet run, and one that writes on standard output, do without the
    // probe.
    const Configuration c =
        Configure(setup, !toStdout && !options.frameMd5 && !options.md5 && !options.quiet);
    if (!options.quiet && c.fallbackRate) {
        std::fprintf(stderr, "the stream's frame rate code is reserved, and nothing else gives its rate: "
                             "its pictures are timed at %d fps\n", kFallbackRate.numerator);
    }
    if (!options.quiet) SayWhatIsDecoded(setup, c);
    std::string error;
    Outputs outputs;
    const Sinks& sinks = outputs.sinks;
    // The sheet counts times from the full decode's first picture, which
    // is the first sample's time, as a player shows them.
    SheetLayout sheet = options.sheet;
    sheet.origin = setup.lead.packets.empty() || setup.lead.packets.front().timeCode < 0
                       ? setup.reader->StartTime()
                       : setup.lead.packets.front().timeCode;
    if (!MakeSinks(options, c.format, sheet, &outputs, &error)) {
        Complain(error);
        return kExitFailure;
    }
    DecoderHandle handle = setup.decoder->createDecoder(&c.config, 0);
    if (handle == nullptr) {
        Complain("the plug-in could not create a decoder");
        return kExitFailure;
    }
    const int64_t origin = setup.reader->StartTime();
    PictureRange start;
    start.count = options.frames;
    if (options.to >= 0) start.to = origin + options.to;
    if (options.duration >= 0) {
        start.to = origin + std::max<int64_t>(options.start, 0) + options.duration;
    }
    // An input that cannot seek (a pipe) is decoded from its start, as
    // ffmpeg does, and the pictures before the time left out: the full
    // decode's pictures and times.
    if (options.start >= 0) start.from = origin + options.start;
    if (options.start >= 0 && setup.reader->CanSeek()) {
        start.sought = true;
        // A raw stream is sought by the times its pictures get: where its
        // rate code is reserved, at the rate taken for it.
        if (setup.lead.traits.frameRate.numerator <= 0) setup.lead.traits.frameRate = c.format.rate;
        if (!SeekToStart(*setup.decoder, handle, *setup.reader, setup.lead, start.from, &error)) {
            setup.decoder->destroyDecoder(handle);
            Complain("cannot start at " + StartText(options.start) + ": " + error);
            return kExitFailure;
        }
    }
    DecodeTally tally;
    bool written = DecodeAll(*setup.decoder, handle, *setup.reader, setup.lead, start, sinks,
                             options.quiet, &tally, &error);
    setup.decoder->destroyDecoder(handle);
    if (written && tally.pictures == 0 && (options.start >= 0 || start.to != INT64_MAX)) {
        error = "the input has no pictures " + RangeText(options, start.to - origin);
        written = false;
    }
    for (auto& sink : sinks) written = written && sink->Finish(&error);
    if (Interruption() != 0) {
        Complain(InterruptedText(outputs, tally));
        return kExitFailure;
    }
    for (auto& sink : sinks) written = written && sink->Commit(&error);
    if (!written) {
        Complain(error);
        return kExitFailure;
    }
    if (options.quiet) return 0;
    const double seconds = tally.decoderSeconds;
    std::fprintf(stderr, "%s (%s, %s), %.3f s of video, decoded in %.3f s (%.0f pictures/s)\n",
                 CountText(tally.pictures, "picture").c_str(),
                 CountText(tally.repeats, "repeat").c_str(),
                 CountText(tally.keyFrames, "key frame").c_str(), tally.covered / 1e7, seconds,
                 seconds > 0 ? tally.pictures / seconds : 0.0);
    if (options.start >= 0) {
        std::fprintf(stderr, "%s decoded %s %s, not written\n",
                     CountText(tally.beforeStart, "picture").c_str(),
                     start.sought ? "from the seek before" : "before",
                     StartText(options.start).c_str());
    }
    return 0;
}
