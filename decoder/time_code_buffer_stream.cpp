/*
 * Matches time codes to input bytes: PushTimeCode appends an entry per payload, and TakeTimeCode
 * uses up byte counts from the front. Nodes are spliced between timeCodes and spare, so one is
 * allocated only when spare is empty, before the queue changes.
 */
#include "decoder/time_code_buffer_stream.h"

void TimeCodeBufferStream::Reset() {
    Clear();
    spare.splice(spare.end(), timeCodes);
}

void TimeCodeBufferStream::Retire(std::list<TimeCode>::iterator entry) {
    spare.splice(spare.end(), timeCodes, entry);
}

void TimeCodeBufferStream::ReserveTimeCode() {
    if (spare.empty()) spare.emplace_back();
}

void TimeCodeBufferStream::PushTimeCode(int64_t timeCode, int32_t byteCount) {
    ReserveTimeCode();
    spare.front() = TimeCode{timeCode, byteCount};
    timeCodes.splice(timeCodes.end(), spare, spare.begin());
}

int64_t TimeCodeBufferStream::TakeTimeCode(int32_t n) {
    if (n == 0 || timeCodes.empty()) return -1;

    // With entries (100, 10 bytes) and (200, 10 bytes), taking 15 returns 100 and leaves (200, 5
    // bytes); taking 5 more returns 200.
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
        Retire(timeCodes.begin());
        if (sum == n) break;
    }
    return result;
}
