/*
 * Weighs rows by their slices' bytes, then cuts them where the running cost reaches each band's
 * cumulative share.
 */
#include "decoder/bands/band_split.h"

#include <algorithm>

void RowCosts(const uint32_t* sliceBytes, int rows, double* costs) {
    double total = 0;
    for (int row = 0; row < rows; ++row) total += sliceBytes[row];
    // With all bytes 0 every row costs 1, so equal shares cut by row count.
    const double perRow = rows > 0 && total > 0 ? 0.25 * total / rows : 1.0;
    for (int row = 0; row < rows; ++row) costs[row] = sliceBytes[row] + perRow;
}

void CutRows(const double* costs, int rows, int bands, const double* shares, int* starts) {
    double total = 0;
    for (int row = 0; row < rows; ++row) total += costs[row];
    starts[0] = 0;
    double sum = 0;
    double share = 0;
    int row = 0;
    for (int band = 1; band < bands; ++band) {
        share += shares[band - 1];
        // A row goes before the cut while its middle does: four rows of cost 1, halved, cut at 2.
        const double target = total * share;
        // At least one row per band, and enough left for the bands after it.
        while (row < rows - (bands - band) && (row < starts[band - 1] + 1 || sum + costs[row] / 2 < target)) {
            sum += costs[row];
            ++row;
        }
        starts[band] = row;
    }
    starts[bands] = rows;
}
