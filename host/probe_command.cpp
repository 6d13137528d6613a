// probe: the file's streams, the plug-in's probe of the chosen one, and
// what its sequence header says.
#include <cstdio>
#include <cstring>

#include "host/host_setup.h"
#include "host/probe_json.h"
#include "host/silenced_output.h"

namespace {

// 0x3FFFF in the bit rate field, times 400 bit/s: a variable bit rate.
constexpr int32_t kVariableBitRate = 0x3FFFF * 400;

std::string RatioText(const Rate& ratio) {
    if (ratio.numerator <= 0) return "unknown";
    return std::to_string(ratio.numerator) + ":" + std::to_string(ratio.denominator);
}

// "frame rate:     25.000 fps": the values in one column, after the longest label.
void Field(const char* label, const std::string& value) {
    std::printf("%-16s%s\n", label, value.c_str());
}

}  // namespace

int RunProbe(const DecodeOptions& options) {
    Setup setup;
    if (const int code = LoadDecoder(options.plugin, &setup); code != 0) return code;
    if (const int code = OpenAndSearch(options, &setup); code != 0) return code;

    int32_t bitRate = 0;
    const SequenceTraits& traits = setup.lead.traits;
    if (options.json) {
        // Standard output holds the JSON alone.
        StreamInfo info;
        {
            const SilencedOutput silenced;
            info = ProbeLead(setup, &bitRate);
        }
        const std::string text = ProbeJson(InputName(options.input), setup.reader->Summary(), traits, info, bitRate);
        std::fputs(text.c_str(), stdout);
        return 0;
    }
    const StreamInfo info = ProbeLead(setup, &bitRate);

    Field("file:", InputName(options.input));
    for (const std::string& line : setup.reader->Streams()) Field("stream:", line);
    Field("probed:", setup.reader->Chosen());
    Field("video:", traits.mpeg2 ? "MPEG-2" : "MPEG-1");
    Field("width:", std::to_string(info.width));
    Field("height:", std::to_string(info.height));
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.3f fps", info.frameRate);
    Field("frame rate:", rate);
    const Rate sampleAspect = SampleAspect(traits);
    Field("display aspect:", RatioText(DisplayAspect(traits)));
    const bool square = sampleAspect.numerator == 1 && sampleAspect.denominator == 1;
    Field("sample aspect:", RatioText(sampleAspect) + (square ? " (square samples)" : ""));
    Field("bit rate:", bitRate == kVariableBitRate ? "variable" : std::to_string(bitRate) + " bit/s");
    return 0;
}
