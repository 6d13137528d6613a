// probe --json: the file, its streams, the first sequence header of the
// stream decoded and the plug-in's probe of it, as one JSON object.
#ifndef MPEGVIDEO_HOST_PROBE_JSON_H
#define MPEGVIDEO_HOST_PROBE_JSON_H

#include <cstdint>
#include <string>

#include <mpegvideo/records.h>

#include "host/input/input_reader.h"
#include "host/input/stream_traits.h"

// Times in seconds, rates as "30000/1001", aspects as "16:9"; null where
// nothing gives a value. A raw stream's one stream takes its values from its
// sequence header.
std::string ProbeJson(const std::string& file, const InputSummary& input, const SequenceTraits& traits,
                      const StreamInfo& plugin, int32_t pluginBitRate);

#endif
