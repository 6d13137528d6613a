/*
 * Fills a Setup in steps: LoadDecoder() sets the library and decoder, OpenAndSearch() the reader
 * and lead. Both return 0, or complain and return kExitFailure. ProbeLead() needs both to have
 * succeeded, as it calls the decoder on the lead's bytes.
 */
#include "host/host_setup.h"

#include <cstdio>
#include <cstring>

void Complain(const std::string& message) {
    // Flushed first, so that where both streams go to one place the message follows the output
    // printed before it.
    std::fflush(stdout);
    std::fprintf(stderr, "mpegvideo-host: %s\n", message.c_str());
}

int LoadDecoder(const std::string& plugin, Setup* setup) {
    std::string error;
    setup->library = PluginLibrary::Load(plugin.empty() ? PluginLibrary::DefaultPath() : plugin,
                                         &error);
    if (setup->library == nullptr) {
        Complain(error);
        return kExitFailure;
    }
    setup->decoder = setup->library->Find("MP2V");
    // MP1V is looked up only when the library has no MP2V decoder.
    if (setup->decoder == nullptr) setup->decoder = setup->library->Find("MP1V");
    if (setup->decoder == nullptr) {
        Complain("the plug-in offers no MPEG video decoder");
        return kExitFailure;
    }
    return 0;
}

int OpenAndSearch(const DecodeOptions& options, Setup* setup) {
    std::string error;
    setup->reader = OpenInput(options.input, options.stream, options.sampleSize, &error);
    if (setup->reader == nullptr) {
        Complain(error);
        return kExitFailure;
    }
    if (!FindFirstSequence(*setup->reader, &setup->lead)) {
        Complain("no MPEG-1/2 video sequence header in " + InputName(options.input) +
                 (setup->reader->HasTimes() ? " (" + setup->reader->Chosen() + ")" : ""));
        return kExitFailure;
    }
    return 0;
}

StreamInfo ProbeLead(const Setup& setup, int32_t* bitRate) {
    StreamInfo info;
    std::memset(&info, 0, sizeof info);
    MediaSample sample;
    std::memset(&sample, 0, sizeof sample);
    sample.data = setup.lead.bytes.data();
    sample.length = int32_t(setup.lead.bytes.size());
    // -1 means no time code; 0 would be a real time.
    sample.timeCode = -1;
    *bitRate = 0;
    setup.decoder->getStreamInfo(&sample, 0, &info, bitRate, 0);
    std::fflush(stdout);
    return info;
}
