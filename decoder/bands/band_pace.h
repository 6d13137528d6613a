// How fast each band's decoder gets through its rows, beside the others,
// learnt from when each band finished: a band that keeps ending last (on a
// busier core, started later, or on rows the costs underrate) is given less
// to do. Band i is decoded by the same worker picture after picture, when
// it is free, so its pace holds from one picture to the next.
#ifndef MPEGVIDEO_DECODER_BANDS_BAND_PACE_H
#define MPEGVIDEO_DECODER_BANDS_BAND_PACE_H

#include "decoder/bands/band_split.h"

class BandPace {
public:
    BandPace();
    // The shares for CutRows: even, until something is learnt.
    void Shares(int bands, double* shares) const;
    // Band i was given `costs[i]` and ended `seconds[i]` after the bands
    // began.
    void Learn(int bands, const double* costs, const double* seconds);

private:
    double slowness[kMaxBands];  // time per cost, over the bands' mean
};

#endif
