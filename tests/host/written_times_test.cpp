// What the host writes never runs back: times that go back are written at
// the end of the picture before; times that run forward, with or without
// jumps, are left alone.
#include <gtest/gtest.h>

#include <vector>

#include "host/written_times.h"

namespace {

TEST(WrittenTimes, RunForwardWhateverComes) {
    struct Case {
        const char* name;
        std::vector<int64_t> times;
        std::vector<int64_t> written;
    };
    constexpr int64_t kFrame = 400000;  // 25 fps
    const Case cases[] = {
        {"steady", {0, kFrame, 2 * kFrame}, {0, kFrame, 2 * kFrame}},
        {"a jump forward", {0, kFrame, 50 * kFrame}, {0, kFrame, 50 * kFrame}},
        {"a jump back", {10 * kFrame, 11 * kFrame, 3 * kFrame, 4 * kFrame},
         {10 * kFrame, 11 * kFrame, 12 * kFrame, 13 * kFrame}},
        {"back within a frame", {0, kFrame, kFrame / 2}, {0, kFrame, 2 * kFrame}},
        {"back, then beyond", {0, kFrame, 0, 5 * kFrame}, {0, kFrame, 2 * kFrame, 5 * kFrame}},
        {"the same time twice", {kFrame, kFrame}, {kFrame, 2 * kFrame}},
    };
    for (const Case& c : cases) {
        WrittenTimes times;
        std::vector<int64_t> written;
        for (const int64_t time : c.times) written.push_back(times.Next(time, kFrame));
        EXPECT_EQ(written, c.written) << c.name;
    }
}

}  // namespace
