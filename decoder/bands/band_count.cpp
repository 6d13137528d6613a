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
// first, which wakes the workers), or up to kMaxCheckPictures while none of
// them is of a kind seen before.
constexpr int kCheckPictures = 6;
constexpr int kMaxCheckPictures = 24;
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
    std::fill(wall, wall + kKinds, 0.0);
}

bool BandCount::WantsIdleCores() const {
    return !onOne && checkLeft == 0 && hold == 0 && skip == 0 && work >= 0 &&
           std::min(double(most), work / smallestBand) >= bands + 1;
}

void BandCount::Learn(int cutFor, int kind, double pictureWall, double pictureWork, double pictureRunning) {
    if (cutFor != bands || kind < 0 || kind >= kKinds) return;
    if (skip > 0) {
        --skip;
        return;
    }
    work = work < 0 ? pictureWork : work + kRate * (pictureWork - work);
    running = seen == 0 ? pictureRunning : running + kRate * (pictureRunning - running);
    wall[kind] = wall[kind] == 0 ? pictureWall : wall[kind] + kRate * (pictureWall - wall[kind]);
    ++seen;
    if (checkLeft > 0) {
        if (before[kind] > 0 && pictureWall > 0) {
            gainLogs += std::log(before[kind] / pictureWall);
            ++gainPictures;
        }
        if (--checkLeft == 0 && gainPictures == 0 && seen < kMaxCheckPictures) checkLeft = 1;
        if (checkLeft == 0) EndCheck();
        return;
    }
    if (onOne) return;
    if (bands > 1 && seen >= kCheckPictures && running < kLeastRunning) {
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
    int target = int(std::min(double(most), work / smallestBand));
    if (target <= bands || idleCores < 0) return;
    target = std::min(target, bands + int(std::lround(idleCores / kIdlePerBand)));
    if (target <= bands) return;
    const int count = bands;
    std::copy(wall, wall + kKinds, before);
    GoTo(target);
    from = count;
    checkLeft = kCheckPictures;
    gainLogs = 0;
    gainPictures = 0;
}

void BandCount::EndCheck() {
    const double gain = gainPictures > 0 ? std::exp(gainLogs / gainPictures) : 0;
    if (gain >= std::pow(double(bands) / from, kGainExponent) && running >= kLeastRunning) return;
    Back(from);
    std::copy(before, before + kKinds, wall);
}

void BandCount::Back(int count) {
    GoTo(count);
    hold = holdLength;
    holdLength = std::min(2 * holdLength, kLongestHold);
}
