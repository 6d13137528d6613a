// Where a picture's rows of macroblocks are cut into bands, one per band
// decoder, so that the bands end about together. The cut never changes a
// picture, only how fast it is decoded.
#ifndef MPEGVIDEO_DECODER_BANDS_BAND_SPLIT_H
#define MPEGVIDEO_DECODER_BANDS_BAND_SPLIT_H

#include <cstdint>

// Slice start codes 1 to 175 name the rows; a taller picture carries the
// extra bits elsewhere and is not cut.
constexpr int kMaxSliceRows = 175;
constexpr int kMaxBands = 8;

// A row costs about its slices' bytes (their coefficients and vectors) plus
// a share for every macroblock, coded or skipped: a quarter of the mean
// row's bytes.
void RowCosts(const uint32_t* sliceBytes, int rows, double* costs);

// Cuts `rows` rows of the given costs into `bands` bands, band i taking
// about shares[i] of the cost (the shares sum to 1): band i is rows
// [starts[i], starts[i + 1]), starts[0] = 0, starts[bands] = rows, each band
// at least one row. Needs 1 <= bands <= rows.
void CutRows(const double* costs, int rows, int bands, const double* shares, int* starts);

// How fast each band's decoder gets through its rows, beside the others,
// learnt from when each band finished: a band that keeps ending last (on a
// busier core, started later, or on rows the costs underrate) is given less
// to do. Band i is decoded by the same worker picture after picture, when
// it is free, so its pace holds from one picture to the next.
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
