// Makes every decoder opened while it lives use `count` bands (the internal
// interface the plug-in does not export), or with `varying` 1 to `count` in
// turn, a new count at every handover, and decide as usual again after.
#ifndef MPEGVIDEO_TESTS_SUPPORT_FORCED_BANDS_H
#define MPEGVIDEO_TESTS_SUPPORT_FORCED_BANDS_H

#include "decoder/bands/band_decoders.h"

class ForcedBands {
public:
    explicit ForcedBands(int count, bool varying = false) { BandDecoders::ForceCount(count, varying); }
    ~ForcedBands() { BandDecoders::ForceCount(0); }
    ForcedBands(const ForcedBands&) = delete;
    ForcedBands& operator=(const ForcedBands&) = delete;
};

#endif
