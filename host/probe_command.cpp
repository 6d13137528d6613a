// probe: the file's streams, the plug-in's probe of the chosen one, and
// what its sequence header says.
#include <cstdio>
#include <cstring>

#include "host/host_setup.h"

namespace {

// 0x3FFFF in the bit rate field, times 400 bit/s: a variable bit rate.
constexpr int32_t kVariableBitRate = 0x3FFFF * 400;

std::string RatioText(const Rate& ratio) {
    if (ratio.numerator <= 0) return "unknown";
    return std::to_string(ratio.numerator) + ":" + std::to_string(ratio.denominator);
}

}  // namespace

int RunProbe(const DecodeOptions& options) {
    Setup setup;
    if (const int code = LoadDecoder(options.plugin, &setup); code != 0) return code;
    if (const int code = OpenAndSearch(options, &setup); code != 0) return code;

    int32_t bitRate = 0;
    const StreamInfo info = ProbeLead(setup, &bitRate);

    const SequenceTraits& traits = setup.lead.traits;
    std::printf("file:          %s\n", InputName(options.input).c_str());
    for (const std::string& line : setup.reader->Streams()) {
        std::printf("stream:        %s\n", line.c_str());
    }
    std::printf("probed:        %s\n", setup.reader->Chosen().c_str());
    std::printf("video:         %s\n", traits.mpeg2 ? "MPEG-2" : "MPEG-1");
    std::printf("width:         %d\n", info.width);
    std::printf("height:        %d\n", info.height);
    std::printf("frame rate:    %.3f fps\n", info.frameRate);
    const Rate sampleAspect = SampleAspect(traits);
    std::printf("display aspect: %s\n", RatioText(DisplayAspect(traits)).c_str());
    std::printf("sample aspect:  %s%s\n", RatioText(sampleAspect).c_str(),
                sampleAspect.numerator == 1 && sampleAspect.denominator == 1 ? " (square samples)"
                                                                                : "");
    if (bitRate == kVariableBitRate) {
        std::printf("bit rate:      variable\n");
    } else {
        std::printf("bit rate:      %d bit/s\n", bitRate);
    }
    return 0;
}
