#include "decoder/time_stamping.h"

#include <cmath>

namespace {

// Host time codes can be anything; wrap instead of overflowing.
int64_t AddWrapping(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

// |a - b| over the full 64-bit range.
uint64_t Distance(int64_t a, int64_t b) {
    return a > b ? static_cast<uint64_t>(a) - static_cast<uint64_t>(b)
                 : static_cast<uint64_t>(b) - static_cast<uint64_t>(a);
}

}  // namespace

int64_t NextFrameTime(int64_t lastTime, int64_t frameDuration) {
    return lastTime == kNoTime ? kNoTime : AddWrapping(lastTime, frameDuration);
}

int64_t StampTime(int64_t timeCode, int64_t lastTime, int64_t frameDuration) {
    if (timeCode == kNoTime) return NextFrameTime(lastTime, frameDuration);
    // A last time of exactly 0 is treated like none: the time code is taken.
    if (lastTime > 0) {
        const int64_t expected = AddWrapping(lastTime, frameDuration);
        const uint64_t d = Distance(timeCode, expected);
        const uint64_t frames = frameDuration < 0 ? 0 : static_cast<uint64_t>(frameDuration);
        // d <= 5 * frames and d >= 150 * frames, without overflowing.
        const bool jitter = d / 5 + (d % 5 != 0) <= frames;
        const bool garbage = d / 150 >= frames;
        if (d > 0 && (jitter || garbage)) return expected;
    }
    return timeCode;
}

int64_t FrameDurationFromRate(double framesPerSecond) {
    if (!std::isfinite(framesPerSecond) || framesPerSecond <= 0) return kNoTime;
    const double duration = (1.0 / framesPerSecond) * kUnitsPerSecond;
    if (!(duration < 9.0e18)) return kNoTime;
    return static_cast<int64_t>(duration);
}

int64_t FrameDurationFromPeriod(unsigned int period27MHz) {
    return int64_t{period27MHz} * 10 / 27;
}

bool RepeatsTopFieldFirst(const mpeg2_picture_t* picture) {
    if (picture == nullptr) return false;
    return (picture->nb_fields == 3 && (picture->flags & PIC_FLAG_TOP_FIELD_FIRST)) ||
           picture->nb_fields == 6;
}
