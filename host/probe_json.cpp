/*
 * Builds one JSON object from the container's summary, the sequence header's traits and the
 * plug-in's probe, and returns it as indented text ending in a newline. The small helpers turn
 * values that are not usable into null, so a key stays present even when nothing is known. Keys
 * come out in the order they are assigned, because the JSON type is the ordered one.
 */
#include "host/probe_json.h"

#include <nlohmann/json.hpp>

#include <numeric>

namespace {

using Json = nlohmann::ordered_json;

// Negative means unknown and gives null, while 0 is a real time; 15000000 gives 1.5.
Json Seconds(int64_t time) { return time < 0 ? Json() : Json(double(time) / 1e7); }

Json Fraction(const Rate& rate, char between) {
    if (rate.numerator <= 0 || rate.denominator <= 0) return Json();
    return std::to_string(rate.numerator) + between + std::to_string(rate.denominator);
}

Json Count(int64_t value) { return value > 0 ? Json(value) : Json(); }

// The picture's shape from its size and sample aspect, in lowest terms.
Rate DisplayOf(int width, int height, const Rate& sample) {
    if (width <= 0 || height <= 0 || sample.numerator <= 0 || sample.denominator <= 0) return {};
    // Multiplied in 64 bits, as the products can exceed an int. 720x576 with sample aspect 16:15
    // gives 11520 and 8640, whose divisor 2880 leaves 4:3.
    const int64_t x = int64_t(width) * sample.numerator, y = int64_t(height) * sample.denominator;
    const int64_t divisor = std::gcd(x, y);
    return {int(x / divisor), int(y / divisor)};
}

Json Stream(const StreamSummary& stream, bool decoded) {
    Json line;
    line["index"] = stream.index;
    line["type"] = stream.type;
    line["codec"] = stream.codec;
    // Unlike the values below, a negative pid or program leaves its key out instead of writing
    // null.
    if (stream.pid >= 0) line["pid"] = stream.pid;
    if (stream.program >= 0) line["program"] = stream.program;
    if (stream.type == "video") {
        line["width"] = Count(stream.width);
        line["height"] = Count(stream.height);
        line["frame_rate"] = Fraction(stream.frameRate, '/');
        line["sample_aspect"] = Fraction(stream.sampleAspect, ':');
        line["display_aspect"] = Fraction(DisplayOf(stream.width, stream.height, stream.sampleAspect), ':');
    }
    line["bit_rate"] = Count(stream.bitRate);
    line["start_time"] = Seconds(stream.startTime);
    line["decoded"] = decoded;
    return line;
}

}  // namespace

std::string ProbeJson(const std::string& file, const InputSummary& input, const SequenceTraits& traits,
                      const StreamInfo& plugin, int32_t pluginBitRate) {
    Json probe;
    probe["file"] = file;
    probe["container"] = {{"format", input.format},
                          {"start_time", Seconds(input.startTime)},
                          {"duration", Seconds(input.duration)}};
    Json streams = Json::array();
    // Taken by value: the fields are overwritten below, and input is const.
    for (StreamSummary stream : input.streams) {
        // The traits replace whatever the summary held, so Stream needs no case of its own for a
        // raw stream.
        if (input.format == "elementary") {
            stream.codec = traits.mpeg2 ? "mpeg2video" : "mpeg1video";
            stream.width = traits.width;
            stream.height = traits.height;
            stream.frameRate = traits.frameRate;
            stream.sampleAspect = SampleAspect(traits);
            stream.bitRate = traits.bitRate;
        }
        streams.push_back(Stream(stream, stream.index == input.chosen));
    }
    probe["streams"] = streams;
    probe["sequence_header"] = {{"stream", input.chosen},
                                {"video", traits.mpeg2 ? "MPEG-2" : "MPEG-1"},
                                {"width", traits.width},
                                {"height", traits.height},
                                {"frame_rate", Fraction(traits.frameRate, '/')},
                                {"display_aspect", Fraction(DisplayAspect(traits), ':')},
                                {"sample_aspect", Fraction(SampleAspect(traits), ':')},
                                // 0: the stream marks its bit rate variable
                                {"bit_rate", Count(traits.bitRate)}};
    // Width, height, frame rate and bit rate go out exactly as the plug-in gave them, so a 0 here
    // stays 0; only the aspect can become null.
    probe["plugin_probe"] = {{"width", plugin.width},
                             {"height", plugin.height},
                             {"frame_rate", plugin.frameRate},
                             {"aspect", Fraction({plugin.aspectX, plugin.aspectY}, ':')},
                             {"bit_rate", pluginBitRate}};
    return probe.dump(2) + "\n";
}
