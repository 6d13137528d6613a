// The band count a stream settles on, driven by a model of a machine: what a
// picture of each kind costs on one band, what each count gives, and how
// much of the time the bands' threads get a core.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <utility>

#include "decoder/bands/band_choice.h"

namespace {

struct Machine {
    double pictureSeconds;          // a picture on one band, B kind
    std::map<int, double> speedUp;  // by count; 1 where missing
    double running = 1;             // of threads beside the caller's
    std::map<int, double> cpu;      // CPU time by count, over one band's; 1.05 where missing
    double spareCores = -1;         // idle beside one band, as SpareCores tells them; -1 not known
    int spareCoresLater = 0;        // pictures before SpareCores has a figure
};

Machine Make(double pictureSeconds, std::map<int, double> speedUp, double running = 1,
             std::map<int, double> cpu = {}, double spareCores = -1) {
    return Machine{pictureSeconds, std::move(speedUp), running, std::move(cpu), spareCores};
}

// IBBPBBPBBPBB: an I picture costs twice a B, a P one and a half.
int KindOf(int picture) { return picture % 12 == 0 ? 1 : picture % 3 == 0 ? 2 : 3; }
double CostOf(int kind) { return kind == 1 ? 2.0 : kind == 2 ? 1.5 : 1.0; }

// Decodes `pictures` pictures on `machine`; returns the share of the last
// half decoded on `expected` bands, and counts in `early` those decoded on
// more than one before SpareCores had a figure.
double Decode(BandChoice& choice, const Machine& machine, int pictures, int expected, int* early = nullptr) {
    int onExpected = 0;
    for (int picture = 0; picture < pictures; ++picture) {
        // The bands kept take cores of those spare.
        const int bands = choice.Bands();
        if (early != nullptr && picture < machine.spareCoresLater) *early += bands > 1;
        if (choice.WantsSpareCores()) {
            const bool soon = picture < machine.spareCoresLater;
            choice.NoteSpareCores(machine.spareCores < 0 || soon ? -1 : std::max(0.0, machine.spareCores - (bands - 1)),
                                  soon);
        }
        const auto found = machine.speedUp.find(bands);
        const double speedUp = found == machine.speedUp.end() ? 1 : found->second;
        const auto cpu = machine.cpu.find(bands);
        const double cpuShare = bands == 1 ? 1 : cpu == machine.cpu.end() ? 1.05 : cpu->second;  // -1: not known
        const int kind = KindOf(picture);
        const double seconds = machine.pictureSeconds * CostOf(kind);
        choice.Learn(bands, kind, seconds / speedUp, seconds * cpuShare, bands > 1 ? machine.running : 1);
        onExpected += picture >= pictures / 2 && bands == expected;
    }
    return double(onExpected) / (pictures - pictures / 2);
}

const Machine kHd = Make(2.5e-3, {{2, 1.8}, {4, 3.2}});
const Machine kCheap = Make(0.12e-3, {{2, 1.0}, {4, 0.95}});

TEST(BandChoice, SettlesWhereBandsPay) {
    struct Case {
        const char* name;
        Machine machine;
        int most;
        int expected;
    };
    const Case cases[] = {
        {"HD: all four", kHd, 4, 4},
        {"HD on five decoders: the fifth gains too little", Make(2.5e-3, {{2, 1.8}, {4, 3.2}, {5, 3.3}}), 5, 4},
        {"cheap pictures: one", kCheap, 4, 1},
        {"eight tried first, too dear for what they give: four",
         Make(2.5e-3, {{2, 1.8}, {4, 3.2}, {8, 3.5}}, 1, {{8, 1.6}}), 8, 4},
        {"SD: two are worth it, four more so", Make(0.6e-3, {{2, 1.6}, {4, 1.95}}), 4, 4},
        {"four no better than two", Make(0.6e-3, {{2, 1.6}, {4, 1.65}}), 4, 2},
        {"a gain too small for a second core", Make(0.6e-3, {{2, 1.35}, {4, 1.4}}), 4, 1},
        {"threads kept waiting for a core", Make(2.5e-3, {{2, 1.8}, {4, 3.2}}, 0.5), 4, 1},
        {"no core spare", Make(2.5e-3, {{2, 1.8}, {4, 3.2}}, 1, {}, 0.2), 4, 1},
        {"one core spare: two bands", Make(2.5e-3, {{2, 1.8}, {4, 3.2}}, 1, {}, 1.0), 4, 2},
        {"two bands fast enough, but at half again the CPU", Make(0.6e-3, {{2, 1.6}, {4, 1.7}}, 1, {{2, 1.5}, {4, 2.0}}),
         4, 1},
        {"four bands faster still, but at twice two's CPU", Make(0.6e-3, {{2, 1.6}, {4, 1.95}}, 1, {{2, 1.1}, {4, 2.2}}),
         4, 2},
        {"slower in bands (slow wake-ups)", Make(0.6e-3, {{2, 0.8}, {4, 0.75}}), 4, 1},
        {"CPU time not known: a clear gain", Make(0.6e-3, {{2, 1.8}, {4, 1.9}}, 1, {{2, -1}, {4, -1}}), 4, 2},
        {"CPU time not known: too small a gain", Make(0.6e-3, {{2, 1.6}, {4, 1.7}}, 1, {{2, -1}, {4, -1}}), 4, 1},
        {"one decoder: nothing to choose", kHd, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BandChoice choice(c.most);
        EXPECT_GE(Decode(choice, c.machine, 3000, c.expected), 0.95);
    }
}

// Pictures too cheap to give each band enough work are never tried in
// bands: a try would cost them, and the pictures after it, more than bands
// could give.
TEST(BandChoice, NeverTriesBandsOnCheapPictures) {
    BandChoice choice(4);
    EXPECT_EQ(Decode(choice, kCheap, 3000, 1), 1.0);
    BandChoice eight(8);
    EXPECT_EQ(Decode(eight, Make(0.2e-3, {{2, 1.9}}), 3000, 1), 1.0);
}

// Decoders started together on a machine that has no core to spare (their
// threads are kept waiting) try bands once, with the first pictures, not
// again and again before the idle counts cover a while, nor on down the
// ladder: fewer bands would wait for cores as well.
TEST(BandChoice, TriesUpOnceBeforeTheIdleCountsAreIn) {
    Machine busy = Make(0.6e-3, {{2, 1.6}, {4, 1.95}}, 0.5, {}, 0.0);
    busy.spareCoresLater = 400;
    BandChoice choice(4);
    int early = 0;
    EXPECT_EQ(Decode(choice, busy, 3000, 1, &early), 1.0);
    // The first try, on four bands, for a try's pictures.
    EXPECT_GT(early, 0);
    EXPECT_LE(early, 7);
}

// A stream whose pictures get cheap falls back to one band, and comes back
// once they cost again; a machine that gets busy, likewise.
TEST(BandChoice, FollowsTheWork) {
    BandChoice choice(4);
    EXPECT_GE(Decode(choice, kHd, 400, 4), 0.9);
    EXPECT_GE(Decode(choice, kCheap, 2000, 1), 0.95);
    EXPECT_GE(Decode(choice, kHd, 4000, 4), 0.9);
    Machine busy = kHd;
    busy.running = 0.5;
    EXPECT_GE(Decode(choice, busy, 2000, 1), 0.95);
    EXPECT_GE(Decode(choice, kHd, 4000, 4), 0.9);
}

// Pictures cut for another count than the one chosen (handed over before
// the choice changed) say nothing of the new count.
TEST(BandChoice, IgnoresPicturesOfAnotherCount) {
    BandChoice choice(4);
    Decode(choice, kHd, 400, 4);
    ASSERT_EQ(choice.Bands(), 4);
    for (int picture = 0; picture < 1000; ++picture) choice.Learn(1, 3, 1e-6, 1e-6, 1);
    EXPECT_EQ(choice.Bands(), 4);
}

}  // namespace
