// How returned pictures get their presentation times and repeats.
#ifndef MPEGVIDEO_DECODER_TIME_STAMPING_H
#define MPEGVIDEO_DECODER_TIME_STAMPING_H

#include <cstdint>

#include "decoder/libmpeg2.h"

constexpr int64_t kNoTime = -1;
constexpr int64_t kUnitsPerSecond = 10000000;  // 100 ns units

// The time one frame after lastTime, or kNoTime when there is no last time.
int64_t NextFrameTime(int64_t lastTime, int64_t frameDuration);

// The presentation time of a new picture, from the time code attributed to
// its bytes (or kNoTime), the time of the picture returned last (or kNoTime)
// and the frame duration. Between time codes times advance by one frame; a
// time code within 5 frames of the expected time is jitter, one 150 frames
// or more away is taken for garbage, and both are replaced by the expected
// time; jumps in between are taken over.
int64_t StampTime(int64_t timeCode, int64_t lastTime, int64_t frameDuration);

// Frame duration for a configured frame rate, truncated as the host expects
// (30000/1001 fps gives 333666). Returns kNoTime for a rate that gives no
// usable duration: 0, negative, not finite, or too small to represent.
int64_t FrameDurationFromRate(double framesPerSecond);

// Frame duration for libmpeg2's frame period in 27 MHz ticks, truncated.
int64_t FrameDurationFromPeriod(unsigned int period27MHz);

// Whether a decoded picture asks for its first field, the top one, to be
// shown again: repeat_first_field with top_field_first in a frame picture of
// an interlaced sequence (3 fields), or a frame repeat in a progressive one
// (6 fields). The library's repeat flag is not used: not every version of it
// sets that flag.
bool RepeatsTopFieldFirst(const mpeg2_picture_t* picture);

#endif
