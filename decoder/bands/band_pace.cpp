#include "decoder/bands/band_pace.h"

#include <algorithm>

namespace {

// Each picture moves the pace a quarter of the way to what it showed, so
// that a single slow picture (the process was preempted) moves it little.
constexpr double kLearningRate = 0.25;
// However slow a band has been, it keeps a fair part of the rows.
constexpr double kMinSlowness = 0.5;
constexpr double kMaxSlowness = 2.0;

}  // namespace

BandPace::BandPace() { std::fill(slowness, slowness + kMaxBands, 1.0); }

void BandPace::Shares(int bands, double* shares) const {
    double total = 0;
    for (int band = 0; band < bands; ++band) total += 1 / slowness[band];
    for (int band = 0; band < bands; ++band) shares[band] = 1 / slowness[band] / total;
}

void BandPace::Learn(int bands, const double* costs, const double* seconds) {
    double totalCost = 0;
    double totalSeconds = 0;
    for (int band = 0; band < bands; ++band) {
        if (costs[band] <= 0 || seconds[band] <= 0) return;
        totalCost += costs[band];
        totalSeconds += seconds[band];
    }
    const double mean = totalSeconds / totalCost;
    for (int band = 0; band < bands; ++band) {
        const double seen = seconds[band] / costs[band] / mean;
        const double pace = slowness[band] + kLearningRate * (seen - slowness[band]);
        slowness[band] = std::clamp(pace, kMinSlowness, kMaxSlowness);
    }
}
