/*
 * Checks which time code a take of bytes from the queue returns and what it leaves there, then
 * what a reset discards. Each table case fills one stream's queue and runs its takes in order, so
 * a take starts from what the one before left. The returned time code and the whole remaining
 * queue are compared after each take.
 */
#include "decoder/time_code_buffer_stream.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using Entries = std::vector<std::pair<int64_t, int32_t>>;

Entries Queue(const TimeCodeBufferStream& stream) {
    Entries entries;
    for (const TimeCode& entry : stream.TimeCodes()) {
        entries.emplace_back(entry.timeCode, entry.byteCount);
    }
    return entries;
}

// An expected value of -1 means the take yields no time code; left is the whole queue afterwards,
// head first.
struct Take {
    int32_t bytes;
    int64_t expected;
    Entries left;
};

struct TakeCase {
    const char* name;
    Entries queue;
    std::vector<Take> takes;
};

constexpr int64_t T1 = 1000, T2 = 2000, T3 = 3000;

// googletest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const TakeCase& c, std::ostream* out) { *out << c.name; }

class TakeTimeCodeTest : public testing::TestWithParam<TakeCase> {};

TEST_P(TakeTimeCodeTest, AttributesBytesToTimeCodes) {
    TimeCodeBufferStream stream;
    for (const auto& [timeCode, count] : GetParam().queue) stream.PushTimeCode(timeCode, count);
    for (const Take& take : GetParam().takes) {
        EXPECT_EQ(stream.TakeTimeCode(take.bytes), take.expected) << "after " << take.bytes;
        EXPECT_EQ(Queue(stream), take.left) << "after " << take.bytes;
    }
}

// In the first case, 150 bytes use up T1's 100 and 50 of T2's: T1 is returned, and T2 keeps its
// time for its last 50. Later, 30 of T3's 100 return T3, so the remaining 70 are queued as -1 and
// no time is given out twice.
INSTANTIATE_TEST_SUITE_P(
    Cases, TakeTimeCodeTest,
    testing::Values(
        TakeCase{"HeadThenEachPartlyConsumedEntry",
                 {{T1, 100}, {T2, 100}, {T3, 100}},
                 {{150, T1, {{T2, 50}, {T3, 100}}},
                  {50, T2, {{T3, 100}}},
                  {30, T3, {{-1, 70}}},
                  {70, -1, {}}}},
        TakeCase{"UntimedHeadTakesTheFirstCoveredTime",
                 {{-1, 100}, {T1, 50}, {T2, 100}},
                 {{200, T1, {{T2, 50}}}}},
        TakeCase{"PartlyCoveredEntryKeepsItsTime",
                 {{-1, 100}, {T1, 100}},
                 {{150, -1, {{T1, 50}}}, {50, T1, {}}}},
        TakeCase{"MoreBytesThanQueuedEmptiesTheQueue",
                 {{T1, 100}, {T2, 100}},
                 {{250, T1, {}}}},
        TakeCase{"ZeroBytesChangesNothing", {{T1, 100}}, {{0, -1, {{T1, 100}}}}},
        TakeCase{"EmptyQueue", {}, {{10, -1, {}}}},
        TakeCase{"TimeCodeZeroIsATime", {{-1, 10}, {0, 10}}, {{20, 0, {}}}}),
    [](const testing::TestParamInfo<TakeCase>& info) { return info.param.name; });

TEST(TimeCodeBufferStream, ResetDropsBytesAndQueueButKeepsCapacity) {
    TimeCodeBufferStream stream;
    const std::vector<uint8_t> bytes(5000, 1);
    stream.Write(bytes.data(), int32_t(bytes.size()));
    stream.PushTimeCode(T1, 5000);
    const int32_t grown = stream.GetCapacity();
    ASSERT_GT(grown, 1024);
    stream.Reset();
    EXPECT_EQ(stream.GetSize(), 0);
    EXPECT_TRUE(stream.TimeCodes().empty());
    EXPECT_EQ(stream.GetCapacity(), grown);
    uint8_t byte = 9;
    // The 9 differs from the earlier fill of 1s, so reading it back shows that no old byte
    // survived the reset.
    stream.Write(&byte, 1);
    uint8_t out = 0;
    EXPECT_EQ(stream.Read(1, &out), 1);
    EXPECT_EQ(out, 9);
}

}  // namespace
