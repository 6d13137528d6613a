/*
 * Wraps a swscale context that the first Convert() makes, later calls reuse and the destructor
 * frees.
 */
#include "host/output/rgb_converter.h"

extern "C" {
#include <libswscale/swscale.h>
}

RgbConverter::~RgbConverter() { sws_freeContext(context); }

bool RgbConverter::Convert(const DecodedFrame& frame, int width, int height, uint8_t* out,
                           int pitch) {
    const AVPixelFormat target = layout == Layout::kRgb24 ? AV_PIX_FMT_RGB24 : AV_PIX_FMT_BGR0;
    // Returns the same context while sizes and formats stay the same, else frees it and makes
    // another, so the picture size may change between calls.
    context = sws_getCachedContext(context, frame.width, frame.height, AV_PIX_FMT_YUV420P, width,
                                   height, target, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (context == nullptr) return false;
    const uint8_t* planes[3] = {frame.planeY, frame.planeU, frame.planeV};
    const int pitches[3] = {frame.widthY, frame.widthU, frame.widthV};
    uint8_t* outPlanes[1] = {out};
    const int outPitches[1] = {pitch};
    return sws_scale(context, planes, pitches, 0, frame.height, outPlanes, outPitches) == height;
}
