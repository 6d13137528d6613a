#include "decoder/time_code_buffer_stream.h"

TimeCodeBufferStream::~TimeCodeBufferStream() { timeCodes.clear(); }

void TimeCodeBufferStream::Reset() {
    Clear();
    timeCodes.clear();
}

void TimeCodeBufferStream::PushTimeCode(int64_t timeCode, int32_t byteCount) {
    timeCodes.push_back(TimeCode{timeCode, byteCount});
}

int64_t TimeCodeBufferStream::TakeTimeCode(int32_t n) {
    if (n == 0 || timeCodes.empty()) return -1;

    int64_t result = timeCodes.front().timeCode;
    timeCodes.front().timeCode = -1;

    int64_t sum = 0;
    while (!timeCodes.empty()) {
        TimeCode& entry = timeCodes.front();
        sum += entry.byteCount;
        if (sum > n) {
            // The n bytes end inside this entry: it keeps its time code for
            // the picture that starts in it.
            entry.byteCount = static_cast<int32_t>(sum - n);
            break;
        }
        if (result == -1 && entry.timeCode >= 0) result = entry.timeCode;
        timeCodes.pop_front();
        if (sum == n) break;
    }
    return result;
}
