// The band count a stream settles on, on a model of a machine: what a
// picture's work is, how many cores are idle, what bands gain and whether
// their threads get cores.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "decoder/bands/band_count.h"

namespace {

// A machine on which handing a band to a worker takes 250 us.
constexpr double kSmallestBand = 250e-6;

struct Machine {
    double work;     // a B picture's on one band, in seconds (I 2x, P 1.5x)
    double idle;     // cores idle beside one band; negative when not known
    double perBand;  // what each band beyond the first adds to the speed
    double running = 1;  // of the bands' threads, with more than one band
    // With a period: pictures cost a quarter as much in the second half of each,
    // as a stream's scenes change.
    int swing = 0;
    // Where positive, the speed no count of bands goes beyond (the serial
    // part of each picture).
    double topSpeed = 0;
    // The stream's picture that comes first (of its IBBPBB... pattern).
    int firstPicture = 0;
};

// IBBPBBPBBPBB.
int KindOf(int picture) { return picture % 12 == 0 ? 1 : picture % 3 == 0 ? 2 : 3; }
double CostOf(int kind) { return kind == 1 ? 2.0 : kind == 2 ? 1.5 : 1.0; }

// Decodes `pictures` pictures; returns the share of the last half on
// `expected` bands.
double Decode(BandCount& count, const Machine& machine, int pictures, int expected) {
    int onExpected = 0;
    for (int picture = 0; picture < pictures; ++picture) {
        const int bands = count.Bands();
        // The bands kept take cores of those idle.
        if (count.WantsIdleCores()) count.NoteIdleCores(machine.idle < 0 ? -1 : std::max(0.0, machine.idle - (bands - 1)));
        const int kind = KindOf(machine.firstPicture + picture);
        const bool cheap = machine.swing > 0 && picture % machine.swing >= machine.swing / 2;
        const double work = machine.work * CostOf(kind) * (cheap ? 0.25 : 1);
        double speed = 1 + machine.perBand * (bands - 1);
        if (machine.topSpeed > 0) speed = std::min(speed, machine.topSpeed);
        count.Learn(bands, kind, work / speed, work * (bands > 1 ? 1.05 : 1), bands > 1 ? machine.running : 1);
        onExpected += picture >= pictures / 2 && bands == expected;
    }
    return double(onExpected) / (pictures - pictures / 2);
}

// (work, idle cores, gain) -> count.
TEST(BandCount, SettlesOnTheCountTheWorkTheIdleCoresAndTheGainAllow) {
    struct Case {
        const char* name;
        int most;
        Machine machine;
        int expected;
    };
    const Case cases[] = {
        {"HD on 4 idle cores", 4, {8e-3, 3, 0.85}, 4},
        {"HD on 8 idle cores", 8, {8e-3, 7, 0.85}, 8},
        {"SD, work for two bands", 4, {0.5e-3, 3, 0.8}, 2},
        {"cheap pictures", 4, {0.2e-3, 3, 0.8}, 1},
        {"HD, no core idle", 4, {8e-3, 0, 0.85}, 1},
        {"HD, one core idle: a band more", 8, {8e-3, 1.0, 0.85}, 2},
        {"HD, 1.6 cores idle: two more", 8, {8e-3, 1.6, 0.85}, 3},
        {"HD, idle cores not known", 4, {8e-3, -1, 0.85}, 1},
        {"HD, bands gain nothing (slow wake-ups)", 4, {8e-3, 3, 0.03}, 1},
        {"HD, threads kept waiting", 4, {8e-3, 3, 0.85, 0.6}, 1},
        // 7 bands would be worth 2.65x, 4 of them 2x: no rise beyond two pays.
        {"SD on 8 idle cores, bands topping out at 1.9x", 8, {1.5e-3, 7, 0.85, 1, 0, 1.9}, 2},
        {"SD on 8 idle cores, bands topping out at 2.4x", 8, {1.5e-3, 7, 0.85, 1, 0, 2.4}, 4},
        {"one band decoder", 1, {8e-3, 3, 0.85}, 1},
    };
    for (const Case& c : cases) {
        BandCount count(c.most, kSmallestBand);
        EXPECT_GE(Decode(count, c.machine, 2000, c.expected), 0.97) << c.name;
    }
}

// Where bands do not pay, tries are few: most pictures stay on one band.
TEST(BandCount, TriesLittleWhereBandsDoNotPay) {
    for (const Machine& machine : {Machine{8e-3, 3, 0.03}, Machine{8e-3, 3, 0.85, 0.6}}) {
        BandCount count(4, kSmallestBand);
        int onOne = 0;
        for (int picture = 0; picture < 3000; ++picture) {
            onOne += count.Bands() == 1;
            Decode(count, machine, 1, 1);
        }
        EXPECT_GT(onOne, 0.95 * 3000);
    }
}

// Pictures that change in cost while a gain is checked neither make bands
// that gain nothing look worth it, nor hide a gain that is there.
TEST(BandCount, IsNotFooledByPicturesThatChangeInCost) {
    for (const int swing : {10, 16, 30}) {
        BandCount none(4, kSmallestBand);
        EXPECT_GE(Decode(none, {8e-3, 3, 0.03, 1, swing}, 3000, 1), 0.97) << swing;
        BandCount some(4, kSmallestBand);
        EXPECT_GE(Decode(some, {8e-3, 3, 0.85, 1, swing}, 3000, 4), 0.97) << swing;
    }
}

// Whichever picture of the pattern a stream starts on, the gain is measured
// within a check or two: on the count before, pictures of every kind.
TEST(BandCount, FindsTheGainWhereverTheStreamStarts) {
    for (int first = 0; first < 12; ++first) {
        BandCount count(4, kSmallestBand);
        Machine machine{8e-3, 3, 0.85};
        machine.firstPicture = first;
        EXPECT_GE(Decode(count, machine, 120, 4), 0.97) << first;
    }
}

// A count follows the work down at once, and up again where it grows.
TEST(BandCount, FollowsTheWork) {
    BandCount count(4, kSmallestBand);
    Decode(count, {8e-3, 3, 0.85}, 200, 4);
    EXPECT_EQ(count.Bands(), 4);
    Decode(count, {0.15e-3, 3, 0.85}, 100, 1);
    EXPECT_EQ(count.Bands(), 1);
    Decode(count, {8e-3, 3, 0.85}, 200, 4);
    EXPECT_EQ(count.Bands(), 4);
}

// Pictures cut for another count than the one chosen (before a change took
// effect) are not counted; one band until the next sequence once told.
TEST(BandCount, IgnoresOtherCountsAndStaysOnOneUntilReset) {
    BandCount count(4, kSmallestBand);
    for (int picture = 0; picture < 100; ++picture) count.Learn(4, 3, 1e-3, 8e-3, 1);
    EXPECT_EQ(count.Bands(), 1);
    Decode(count, {8e-3, 3, 0.85}, 200, 4);
    count.StayOnOne();
    Decode(count, {8e-3, 3, 0.85}, 200, 1);
    EXPECT_EQ(count.Bands(), 1);
    count.Reset();
    Decode(count, {8e-3, 3, 0.85}, 200, 4);
    EXPECT_EQ(count.Bands(), 4);
}

}  // namespace
