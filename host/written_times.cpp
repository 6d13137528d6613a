/*
 * Carries each picture's end forward as the earliest time for the next.
 */
#include "host/written_times.h"

#include <algorithm>

int64_t WrittenTimes::Next(int64_t time, int64_t duration) {
    const int64_t written = any ? std::max(time, end) : time;
    any = true;
    end = written + std::max<int64_t>(duration, 0);
    return written;
}
