#include "decoder/time_stamping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr int64_t D = 400000;  // 25 fps
constexpr int64_t L = 10000000;
constexpr int64_t E = L + D;  // expected next time

struct StampCase {
    const char* name;
    int64_t timeCode;
    int64_t lastTime;
    int64_t expected;
};

void PrintTo(const StampCase& c, std::ostream* out) { *out << c.name; }

class StampTimeTest : public testing::TestWithParam<StampCase> {};

TEST_P(StampTimeTest, FollowsTheJitterAndJumpRules) {
    EXPECT_EQ(StampTime(GetParam().timeCode, GetParam().lastTime, D), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StampTimeTest,
    testing::Values(
        StampCase{"NoTimeAtAll", -1, -1, -1},
        StampCase{"NoTimeCodeInterpolates", -1, L, E},
        StampCase{"FirstTimeCodeTakenAsItIs", 123, -1, 123},
        StampCase{"NegativeFirstTimeCodeTakenAsItIs", -500, -1, -500},
        StampCase{"ExactlyExpected", E, L, E},
        StampCase{"FiveFramesLateIsJitter", E + 5 * D, L, E},
        StampCase{"FiveFramesEarlyIsJitter", E - 5 * D, L, E},
        StampCase{"JustPastFiveFramesLateIsTaken", E + 5 * D + 1, L, E + 5 * D + 1},
        StampCase{"JustPastFiveFramesEarlyIsTaken", E - 5 * D - 1, L, E - 5 * D - 1},
        StampCase{"JustUnder150FramesIsTaken", E + 150 * D - 1, L, E + 150 * D - 1},
        StampCase{"150FramesLateIsReplaced", E + 150 * D, L, E},
        StampCase{"150FramesEarlyIsReplaced", E - 150 * D, L, E},
        StampCase{"LastTimeZeroTakesAnything", 777, 0, 777},
        StampCase{"LastTimeZeroTakesJitterToo", D + 1, 0, D + 1},
        // Beyond 2^31 units the full magnitude decides: 2^32 + 10 frames is a
        // garbage jump, though its low 32 bits alone would be a jump to take.
        StampCase{"HugeJumpReplaced", E + 3000000000LL, L, E},
        StampCase{"LowBitsDoNotDecide", E + (int64_t{1} << 32) + 10 * D, L, E},
        StampCase{"ExtremeTimeCodeDoesNotOverflow", std::numeric_limits<int64_t>::min(), L, E}),
    [](const testing::TestParamInfo<StampCase>& info) { return info.param.name; });

struct RateCase {
    double rate;
    int64_t duration;
};

// Truncated, in IEEE double arithmetic on every target: x87 extended
// precision gives one unit less for the last four.
const RateCase kRates[] = {
    {25.0, 400000},
    {30000.0 / 1001.0, 333666},  // rounding would give 333667
    {24000.0 / 1001.0, 417083},
    {60.0, 166666},
    {25000.0 / 1001.0, 400400},
    {50000.0 / 1001.0, 200200},
    {12.8, 781250},
    {25.6, 390625},
};

TEST(FrameDuration, TruncatesTheConfiguredRate) {
    for (const RateCase& c : kRates) EXPECT_EQ(FrameDurationFromRate(c.rate), c.duration) << c.rate;
}

#if defined(__i386__) || defined(__x86_64__)
// A host may run with the x87 unit at 64-bit precision (MinGW programs start
// so; MSVC ones at 53 bits): the durations must not depend on it.
TEST(FrameDuration, DoesNotDependOnTheHostsX87Precision) {
    uint16_t saved = 0;
    __asm__ volatile("fnstcw %0" : "=m"(saved));
    const uint16_t extended = static_cast<uint16_t>(saved | 0x0300);  // precision control: 64 bits
    __asm__ volatile("fldcw %0" : : "m"(extended));
    for (const RateCase& c : kRates) EXPECT_EQ(FrameDurationFromRate(c.rate), c.duration) << c.rate;
    __asm__ volatile("fldcw %0" : : "m"(saved));
}
#endif

TEST(FrameDuration, RejectsRatesWithoutAUsableDuration) {
    for (double rate : {0.0, -25.0, std::nan(""), std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity(), 1e-300}) {
        EXPECT_EQ(FrameDurationFromRate(rate), kNoTime) << rate;
    }
}

TEST(FrameDuration, FromLibmpeg2FramePeriod) {
    EXPECT_EQ(FrameDurationFromPeriod(1080000), 400000);  // 25 fps
    EXPECT_EQ(FrameDurationFromPeriod(900900), 333666);   // 29.97 fps
    EXPECT_EQ(FrameDurationFromPeriod(1126125), 417083);  // 23.976 fps
}

TEST(RepeatTest, HoldsForTopFieldFirstRepeatsAndFrameRepeats) {
    struct Case {
        unsigned fields;
        uint32_t flags;
        bool repeats;
    };
    for (const Case& c : {Case{3, PIC_FLAG_TOP_FIELD_FIRST, true}, Case{3, 0, false},
                          Case{2, PIC_FLAG_TOP_FIELD_FIRST, false}, Case{6, 0, true},
                          Case{4, PIC_FLAG_TOP_FIELD_FIRST, false},
                          Case{1, PIC_FLAG_TOP_FIELD_FIRST, false},
                          // The library's own repeat flag does not decide.
                          Case{2, PIC_FLAG_REPEAT_FIRST_FIELD | PIC_FLAG_TOP_FIELD_FIRST, false}}) {
        mpeg2_picture_t picture{};
        picture.nb_fields = c.fields;
        picture.flags = c.flags;
        EXPECT_EQ(RepeatsTopFieldFirst(&picture), c.repeats) << c.fields << " " << c.flags;
    }
    EXPECT_FALSE(RepeatsTopFieldFirst(nullptr));
}

}  // namespace
