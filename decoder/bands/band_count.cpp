#include "decoder/bands/band_count.h"

#include <algorithm>
#include <cmath>

namespace {

// The first pictures of a stream fault in the frame buffers (each of the
// three is first written by one of them): they say little of the rest.
constexpr int kWarmUpPictures = 3;
// Each picture moves a mean an eighth of the way to what it showed: a GOP's
// costlier I picture moves the work little.
constexpr double kRate = 0.125;
// The gain of going up is measured over this many pictures (after the
// first, which wakes the workers), every third and fourth in turn on the
// count before, or up to kMaxCheckPictures while fewer than kLeastPairs
// pairs of neighbours of a kind were on both counts: the pictures on the
// count before are those a check costs.
constexpr int kCheckPictures = 12;
// Pictures of a kind this close in the stream are compared.
constexpr int kPairedWithin = 3;
constexpr int kMaxCheckPictures = 48;
// A gain is told from this many pairs of neighbours at least (while there
// are pictures left to check): one pair alone is as noisy as a picture.
constexpr int kLeastPairs = 3;
// After a count did not pay, no count goes up for this many pictures, twice
// as many each time it happens again, up to kLongestHold (a minute of 25 fps).
constexpr int kFirstHold = 48;
constexpr int kLongestHold = 1536;

}  // namespace

BandCount::BandCount(int most, double smallestBand) : most(std::max(most, 1)), smallestBand(smallestBand) { Reset(); }

void BandCount::Reset() {
    onOne = false;
    work = -1;
    holdLength = kFirstHold;
    hold = 0;
    failedAt = 0;
    GoTo(1);
    skip = kWarmUpPictures;
}

void BandCount::StayOnOne() {
    GoTo(1);
    onOne = true;
}

void BandCount::GoTo(int count) {
    bands = count;
    skip = 1;  // its first picture wakes workers, or finds them asleep
    seen = 0;
    running = 1;
    checkLeft = 0;
}

void BandCount::StartCheck(int count) {
    const int before = bands;
    GoTo(count);
    from = before;
    checkLeft = kCheckPictures;
    checked = 0;
    onBefore = false;
    std::fill(lastOn, lastOn + kKinds, -1);
    pairs = 0;
}

bool BandCount::WantsIdleCores() const {
    return !onOne && checkLeft == 0 && hold == 0 && skip == 0 && work >= 0 && smallestBand > 0 &&
           std::min(double(most), work / smallestBand) >= bands + 1;
}

void BandCount::Learn(int cutFor, int kind, double pictureWall, double pictureWork, double pictureRunning) {
    if (kind < 0 || kind >= kKinds) return;
    if (checkLeft > 0) {
        if (Check(cutFor, kind, pictureWall)) Note(pictureWork, pictureRunning);
        if (checkLeft == 0) EndCheck();
        return;
    }
    if (cutFor != bands) return;
    if (skip > 0) {
        --skip;
        return;
    }
    Note(pictureWork, pictureRunning);
    if (onOne) return;
    if (bands > 1 && seen >= kCheckPictures / 2 && running < kLeastRunning) {
        // Cores other programs took since: half the bands.
        Back(std::max(1, bands / 2));
        return;
    }
    if (bands > 1 && work < bands * smallestBand / 2) {
        GoTo(std::max(1, int(2 * work / smallestBand)));
        return;
    }
    if (hold > 0) {
        --hold;
        return;
    }
    if (smallestBand <= 0 || idleCores < 0) return;
    int target = int(std::min(double(most), work / smallestBand));
    if (target <= bands) return;
    target = std::min(target, bands + int(std::lround(idleCores / kIdlePerBand)));
    if (failedAt > bands) target = std::min(target, bands + std::max(1, (failedAt - bands) / 2));
    if (target > bands) StartCheck(target);
}

void BandCount::Note(double pictureWork, double pictureRunning) {
    work = work < 0 ? pictureWork : work + kRate * (pictureWork - work);
    running = seen == 0 ? pictureRunning : running + kRate * (pictureRunning - running);
    ++seen;
}

bool BandCount::Check(int cutFor, int kind, double pictureWall) {
    const int on = cutFor == bands ? 1 : cutFor == from ? 0 : -1;
    if (on < 0) return false;
    ++checked;
    onBefore = checked % 7 == 2 || checked % 7 == 5;
    --checkLeft;
    // The first picture gone up wakes the workers: not counted.
    const bool counted = !(on == 1 && skip > 0);
    if (!counted) --skip;
    if (counted && pictureWall > 0) {
        // Against the last picture of its kind, where that one was on the
        // other count and a few pictures before: neighbours cost alike.
        if (lastOn[kind] == 1 - on && checked - lastAt[kind] <= kPairedWithin) {
            const double logRatio = std::log(lastWall[kind] / pictureWall);
            const double logGain = on == 1 ? logRatio : -logRatio;
            // More bands cannot make a picture faster than their count's
            // ratio: a pair beyond that, and beyond twice (neighbours differ
            // by tens of percent), is of pictures that differ in their own
            // cost. Bands can make one slower by any amount (slow wake-ups),
            // so no loss is dropped: the median stands against those a scene
            // change makes.
            const double logMost = std::log(std::max(double(bands) / from, 2.0));
            if (logGain <= logMost && pairs < kMostPairs) logGains[pairs++] = logGain;
        }
        lastOn[kind] = on;
        lastAt[kind] = checked;
        lastWall[kind] = pictureWall;
    }
    if (checkLeft == 0 && pairs < kLeastPairs && checked < kMaxCheckPictures) checkLeft = 3;
    return on == 1 && counted;
}

void BandCount::EndCheck() {
    // The median of how much faster each picture on the count gone up to
    // was than its neighbour of the same kind on the count before: a scene
    // change between two neighbours makes their gain wrong by any amount.
    double gain = 0;
    if (pairs > 0) {
        double* middle = logGains + pairs / 2;
        std::nth_element(logGains, middle, logGains + pairs);
        double median = *middle;
        if (pairs % 2 == 0) median = (median + *std::max_element(logGains, middle)) / 2;
        gain = std::exp(median);
    }
    if (gain >= std::pow(double(bands) / from, kGainExponent) && running >= kLeastRunning) return;
    // Bands that got their cores but gained too little for so many more:
    // halfway there is tried next, at once.
    if (running >= kLeastRunning && bands - from > 1) {
        failedAt = bands;
        GoTo(from);
        return;
    }
    Back(from);
}

void BandCount::Back(int count) {
    GoTo(count);
    failedAt = 0;
    hold = holdLength;
    holdLength = std::min(2 * holdLength, kLongestHold);
}
