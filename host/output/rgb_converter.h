// I420 pictures to packed RGB, by libswscale (BT.601, limited range, as
// MPEG video is coded), scaled on the way when asked.
#ifndef MPEGVIDEO_HOST_OUTPUT_RGB_CONVERTER_H
#define MPEGVIDEO_HOST_OUTPUT_RGB_CONVERTER_H

#include <cstdint>
#include <vector>

#include <mpegvideo/records.h>

struct SwsContext;

class RgbConverter {
public:
    enum class Layout { kRgb24, kCairoRgb24 };  // 3 bytes; 4 bytes B, G, R, unused
    explicit RgbConverter(Layout layout) : layout(layout) {}
    ~RgbConverter();
    RgbConverter(const RgbConverter&) = delete;
    RgbConverter& operator=(const RgbConverter&) = delete;

    // Converts frame to width x height pixels at pitch bytes per row.
    bool Convert(const DecodedFrame& frame, int width, int height, uint8_t* out, int pitch);

private:
    Layout layout;
    SwsContext* context = nullptr;
};

#endif
