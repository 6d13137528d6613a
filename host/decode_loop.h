// The loop a media application runs: push a sample, take every picture it
// completes, and at the end of the input push a sequence end code, so that
// libmpeg2 releases the last reference picture.
#ifndef MPEGVIDEO_HOST_DECODE_LOOP_H
#define MPEGVIDEO_HOST_DECODE_LOOP_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <mpegvideo/decoder_info.h>

#include "host/input/input_reader.h"
#include "host/input/sequence_search.h"
#include "host/output/picture_sink.h"

struct DecodeTally {
    int64_t pictures = 0;
    int64_t repeats = 0;
    int64_t keyFrames = 0;
    int64_t covered = 0;         // the pictures' durations, 100 ns units
    double decoderSeconds = 0;   // spent in the plug-in's putData and getFrame
    int64_t beforeStart = 0;     // pictures decoded before --start, not written
    std::vector<int64_t> taken;  // the pictures each sink took, in the sinks' order
};

// Which pictures are written: those whose times are in [from, to), after a
// seek (--start) from the first key frame on; with a count (--frames), that
// many of them at most. The first picture at or after `to` ends the run.
struct PictureRange {
    bool sought = false;             // the input was sought to the key frame before `from`
    int64_t from = INT64_MIN;        // 100 ns units
    int64_t to = INT64_MAX;
    int64_t count = -1;              // -1 for all
};

// Decodes the lead's packets, then the rest of the input, and hands the
// pictures from the start point on to the sinks; those before it are only
// counted. The first sample pushed, when it has no time code, gets the
// input's start time (a raw stream starts at 0, as players start one).
// Once the count is written, nothing more is pushed. A progress bar shows
// on a terminal unless quiet.
// False when a sink fails, with the reason in *error, or when the run is
// interrupted (Interruption() names the signal).
bool DecodeAll(const DecoderInfo& decoder, DecoderHandle handle, InputReader& reader, Lead& lead,
               const PictureRange& start, const std::vector<std::unique_ptr<PictureSink>>& sinks,
               bool quiet, DecodeTally* tally, std::string* error);

#endif
