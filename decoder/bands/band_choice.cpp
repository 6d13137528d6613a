#include "decoder/bands/band_choice.h"

#include <algorithm>
#include <cmath>

namespace {

// The first pictures of a stream fault in the frame buffers (each of the
// three is first written by one of them) and fill the caches: they say
// little about the rest, and are not counted.
constexpr int kWarmUpPictures = 3;
// Pictures decoded on one band before the first try: enough to have seen
// the kinds most pictures are, few enough to cost a stream that pays little.
constexpr int kFirstPictures = 3;
// A try lasts this many pictures, longer when none of them is of a kind
// seen on the count it is compared with.
constexpr int kTryPictures = 6;
constexpr int kMaxTryPictures = 24;
// The second look at the count the first try left needs fewer: it is a
// check of a figure already measured, and where the try won, each of its
// pictures costs the stream what the bands save.
constexpr int kConfirmPictures = 3;
// Pictures between tries: the first, and at most, as tries that change
// nothing space out.
constexpr int kFirstInterval = 48;
constexpr int kMostInterval = 1536;
// Two bands are worth their second core only at this speed-up of the
// pictures' decode; below it the second core mostly waits and wakes. A
// decode this much faster makes the whole stream about 1.3x as fast: what
// follows a decode (the copy out, the host's own work) runs no faster, and
// slower where it reads rows another core wrote.
constexpr double kTwoBandsPay = 1.5;
// Each doubling of the bands beyond must gain 2^kMoreBandsExponent (15%).
constexpr double kMoreBandsExponent = 0.2;
// Nor are they worth more CPU time per picture than half the time they save
// (1.25x at a 1.5x speed-up): the cores they take may be wanted elsewhere.
constexpr double kCpuPerSpeedUp = 0.5;
// Where the CPU time is not known (Windows), a count must be this much
// faster again: with it go CPU time and wake-ups that cannot be weighed.
constexpr double kUnknownCpuMargin = 1.15;
// A band more than the count kept is tried only with this much of a core
// spare for it.
constexpr double kSpareCoresPerBand = 0.5;
// Threads that ran for less of their decoding time than this were kept
// waiting for a core: the machine has none to spare.
constexpr double kLeastRunning = 0.85;
// No count is tried, or kept, that leaves each band less than this much of
// a picture's work (its CPU time on that count): less, and the wake-ups,
// the reference rows passed between cores and the wait for the last band
// eat what bands save, a try costs the pictures around it too, and what
// follows a decode gets no faster, so that a decode measured faster still
// makes the stream no faster.
constexpr double kLeastBandSeconds = 150e-6;
// Each picture moves a mean a quarter of the way to what it showed.
constexpr double kRate = 0.25;

double Gain(int lower, int higher) {
    const double gain = std::pow(double(higher) / lower, kMoreBandsExponent);
    return lower == 1 ? gain * kTwoBandsPay / std::pow(2.0, kMoreBandsExponent) : gain;
}

}  // namespace

void BandChoice::Level::Restart() {
    std::fill(seen, seen + kKinds, 0);
    running = 1;
    pictures = 0;
}

void BandChoice::Level::Note(int kind, double picture, double cpu, double ran) {
    seconds[kind] = seen[kind] == 0 ? picture : seconds[kind] + kRate * (picture - seconds[kind]);
    cpuSeconds[kind] = seen[kind] == 0 || cpu < 0 || cpuSeconds[kind] < 0
                           ? cpu
                           : cpuSeconds[kind] + kRate * (cpu - cpuSeconds[kind]);
    ++seen[kind];
    running = pictures == 0 ? ran : running + kRate * (ran - running);
    ++pictures;
}

BandChoice::BandChoice(int most) {
    most = std::clamp(most, 1, kMaxBands);
    for (int bands = 2; bands / 2 < most; bands *= 2) levels[levelCount++].bands = std::min(bands, most);
    countdown = kFirstPictures;
    interval = kFirstInterval;
    skip = kWarmUpPictures;
}

BandChoice::Comparison BandChoice::Compare(int lower, int higher) const {
    const Level& low = levels[lower];
    const Level& high = levels[higher];
    Comparison comparison;
    double speedUp = 0;
    double cpu = 0;
    int weights = 0;
    for (int kind = 0; kind < kKinds; ++kind) {
        const int weight = std::min(low.seen[kind], high.seen[kind]);
        if (weight == 0 || high.seconds[kind] <= 0 || low.seconds[kind] <= 0) continue;
        speedUp += weight * std::log(low.seconds[kind] / high.seconds[kind]);
        if (low.cpuSeconds[kind] > 0 && high.cpuSeconds[kind] > 0) {
            cpu += weight * std::log(high.cpuSeconds[kind] / low.cpuSeconds[kind]);
        } else {
            comparison.cpuKnown = false;
        }
        weights += weight;
    }
    if (weights == 0) return comparison;
    comparison.comparable = true;
    comparison.faster = std::exp(speedUp / weights);
    comparison.cpu = std::exp(cpu / weights);
    return comparison;
}

bool BandChoice::HigherPays(int lower, int higher) const {
    const Level& high = levels[higher];
    const Comparison comparison = Compare(lower, higher);
    if (!comparison.comparable || high.running < kLeastRunning || high.Work() < kLeastBandSeconds * high.bands) {
        return false;
    }
    const double gain = Gain(levels[lower].bands, high.bands);
    if (!comparison.cpuKnown) return comparison.faster >= gain * kUnknownCpuMargin;
    return comparison.faster >= gain && comparison.cpu <= 1 + kCpuPerSpeedUp * (comparison.faster - 1);
}

void BandChoice::StartProbe(int level, int pictures) {
    levels[level].Restart();
    probing = level;
    countdown = pictures;
    skip = 1;
}

void BandChoice::EndProbe() {
    const int lower = std::min(at, probing);
    const int higher = std::max(at, probing);
    const Comparison comparison = Compare(lower, higher);
    if (!comparison.comparable && levels[probing].pictures < kMaxTryPictures) {
        countdown = 1;
        return;
    }
    const bool up = probing > at;
    const int better = HigherPays(lower, higher) ? higher : lower;
    // A try that went up more than one count and lost goes on to the count
    // below it at once: the first try aims high. Not where its threads were
    // kept waiting: there are no cores for fewer bands either.
    if (better == at && up && probing > at + 1 && levels[probing].running >= kLeastRunning) {
        StartProbe(probing - 1, kTryPictures);
        return;
    }
    if (better != at) {
        const int left = at;
        at = better;
        upward = up;  // on in the same direction
        // The first try was measured against the stream's first pictures,
        // which may cost more than those after them (an opening scene of
        // more bits, caches still cold, other decoders starting as well):
        // the count it left is looked at again at once.
        if (firstTry) {
            firstTry = false;
            StartProbe(left, kConfirmPictures);
            return;
        }
        skip = 1;
        interval = kFirstInterval;
    } else {
        // A count that was slower than the one below it, not merely too
        // little faster, is tried again only much later: there wake-ups
        // cost more than the bands save (Wine's take over half a
        // millisecond).
        const bool slower = comparison.comparable && comparison.faster < 1;
        interval = std::clamp((up && slower ? 4 : 2) * interval, kFirstInterval, kMostInterval);
        upward = !up;
    }
    probing = -1;
    countdown = interval;
    firstTry = false;
}

void BandChoice::Learn(int bands, int kind, double seconds, double cpuSeconds, double running) {
    if (bands != Bands() || kind < 0 || kind >= kKinds) return;
    // The first picture of a count wakes its workers and fills their caches.
    if (skip > 0) {
        --skip;
        return;
    }
    Level& level = levels[probing >= 0 ? probing : at];
    level.Note(kind, seconds, cpuSeconds, running);
    if (probing >= 0) {
        if (--countdown == 0) EndProbe();
        return;
    }
    // Threads kept waiting, or pictures grown too cheap for the bands kept:
    // one count down at once (when waiting, with tries up less often).
    const bool waiting = level.running < kLeastRunning;
    if (at > 0 && level.pictures >= kTryPictures && (waiting || level.Work() < kLeastBandSeconds * level.bands)) {
        --at;
        levels[at].Restart();
        skip = 1;
        if (waiting) interval = std::min(2 * interval, kMostInterval);
        countdown = interval;
        upward = waiting;
        return;
    }
    if (--countdown > 0 || levelCount == 1) return;
    // The most bands the pictures' work leaves enough to do.
    const double bandsWorthIt = level.Work() / kLeastBandSeconds;
    if (first) {
        // The first try goes straight to that count.
        int target = at;
        while (target + 1 < levelCount && levels[target + 1].bands <= bandsWorthIt && RoomFor(target + 1)) ++target;
        first = false;
        if (target != at) {
            firstTry = true;
            StartProbe(target, kTryPictures);
            return;
        }
    }
    const bool upWorthIt = at + 1 < levelCount && levels[at + 1].bands <= bandsWorthIt && RoomFor(at + 1);
    if (at == 0) upward = true;  // nothing below
    if (upward && !upWorthIt) upward = false;
    if (!upward && at == 0) {
        // Nothing to try: the work is looked at again soon, which costs
        // nothing.
        upward = true;
        countdown = kFirstInterval;
        return;
    }
    StartProbe(upward ? at + 1 : at - 1, kTryPictures);
}

bool BandChoice::RoomFor(int level) const {
    // Decoders that start together leave each other's cores idle at first:
    // before the idle counts cover a while, only the first try goes up.
    if (spareCores < 0) return first || !spareCoresSoon;
    return spareCores >= kSpareCoresPerBand * (levels[level].bands - levels[at].bands);
}

double BandChoice::Level::Work() const {
    double sum = 0;
    int count = 0;
    for (int kind = 0; kind < kKinds; ++kind) {
        sum += seen[kind] * (cpuSeconds[kind] > 0 ? cpuSeconds[kind] : seconds[kind] * bands);
        count += seen[kind];
    }
    return count ? sum / count : 0;
}
