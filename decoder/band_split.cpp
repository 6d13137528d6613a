#include "decoder/band_split.h"

#include <algorithm>

void BandSplit::Restart(int rows) {
    frameRows = std::clamp(rows, 1, kMaxRows);
    profile.fill(0);
    std::fill(profile.begin(), profile.begin() + frameRows, 1.0 / frameRows);
}

void BandSplit::Cut(int rows, int bands, int* starts) const {
    // A row of a field picture covers two frame rows.
    const int scale = rows < frameRows ? 2 : 1;
    double total = 0;
    for (int row = 0; row < rows; ++row) {
        for (int f = row * scale; f < std::min((row + 1) * scale, frameRows); ++f) total += profile[f];
    }
    starts[0] = 0;
    double sum = 0;
    int row = 0;
    for (int band = 1; band < bands; ++band) {
        const double target = total * band / bands;
        // At least one row per band, and enough left for the bands after it.
        while (row < rows - (bands - band) && (row < starts[band - 1] + 1 || sum < target)) {
            for (int f = row * scale; f < std::min((row + 1) * scale, frameRows); ++f) sum += profile[f];
            ++row;
        }
        starts[band] = row;
    }
    starts[bands] = rows;
}

void BandSplit::Learn(int rows, int bands, const int* starts, const double* seconds) {
    const int scale = rows < frameRows ? 2 : 1;
    std::array<double, kMaxRows> measured{};
    double total = 0;
    for (int band = 0; band < bands; ++band) {
        const int first = starts[band] * scale;
        const int last = std::min(starts[band + 1] * scale, frameRows);
        if (last <= first || seconds[band] <= 0) continue;
        for (int f = first; f < last; ++f) measured[f] = seconds[band] / (last - first);
        total += seconds[band];
    }
    if (total <= 0) return;
    // Half the last picture, half the pictures before: steady, yet quick to
    // follow a change of content.
    for (int f = 0; f < frameRows; ++f) profile[f] = 0.5 * profile[f] + 0.5 * measured[f] / total;
}
