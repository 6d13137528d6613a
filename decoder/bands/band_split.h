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

#endif
