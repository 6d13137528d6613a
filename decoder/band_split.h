// Where a picture's rows of macroblocks are cut into bands, one per band
// decoder, so that the bands take about as long as each other: from what
// each row cost in recent pictures. The cut never changes a picture, only
// how fast it is decoded.
#ifndef MPEGVIDEO_DECODER_BAND_SPLIT_H
#define MPEGVIDEO_DECODER_BAND_SPLIT_H

#include <array>

class BandSplit {
public:
    // Slice start codes 1 to 175 name the rows; a taller picture carries the
    // extra bits elsewhere and is not cut.
    static constexpr int kMaxRows = 175;
    static constexpr int kMaxBands = 16;

    // Forgets what it learned, for pictures of frameRows rows (1..kMaxRows).
    void Restart(int frameRows);

    // Cuts a picture of `rows` rows (frameRows, or half as many for a field
    // picture) into `bands` bands: band i is rows [starts[i], starts[i + 1]),
    // starts[0] = 0, starts[bands] = rows, each band at least one row.
    // Needs 1 <= bands <= rows.
    void Cut(int rows, int bands, int* starts) const;

    // Band i of such a cut took seconds[i] (any unit) to decode.
    void Learn(int rows, int bands, const int* starts, const double* seconds);

private:
    int frameRows = 1;
    std::array<double, kMaxRows> profile{};  // per frame row, sums to 1
};

#endif
