// How many bands a stream's pictures are decoded in, from 1 to the number
// of its band decoders, chosen from what its pictures cost and what bands
// give, as measured picture by picture. A picture of a low bit-rate SD
// stream is a few tenths of a millisecond of work; waking the workers,
// passing reference rows between cores and waiting for the last band cost
// tens of microseconds of that, and on a machine whose cores are all busy
// the workers only take them from others. So the choice starts on one band,
// tries what the first pictures' cost suggests, and then keeps trying the
// neighbouring counts now and then (less often while they lose; a higher one
// only while the pictures' work leaves each band enough to do and the cores
// have room for it): a count is kept only while it makes the pictures of
// each kind faster than the count below it by a clear margin, for little
// more CPU time, with threads that get their cores. A count whose threads
// are kept waiting for a core, or whose pictures no longer give each band
// enough to do, is left at once.
#ifndef MPEGVIDEO_DECODER_BANDS_BAND_CHOICE_H
#define MPEGVIDEO_DECODER_BANDS_BAND_CHOICE_H

#include "decoder/bands/band_split.h"

class BandChoice {
public:
    // Pictures are told apart by kind (frame or field picture and coding
    // type: 2 x 4), whose costs differ by far more than bands change them.
    static constexpr int kKinds = 8;

    // Chooses among 1, 2, 4, ... bands, the last of them `most`.
    explicit BandChoice(int most);

    // How many bands the next pictures are to be cut into.
    int Bands() const { return levels[probing >= 0 ? probing : at].bands; }

    // A whole picture of kind `kind`, cut for `bands` bands, took `seconds`
    // of wall time and `cpuSeconds` of its threads' CPU time to decode
    // (negative when not known); its bands' threads ran for `running` of the
    // time they were decoding it (1 when not known). Pictures cut before the
    // last change of count are not counted.
    void Learn(int bands, int kind, double seconds, double cpuSeconds, double running);

    // Whether the next picture may start a try: the moment to note how many
    // cores nobody has used lately (SpareCores), summed; negative when not
    // known, and then `soon` when the figure is still to come. More bands
    // are tried only where there are cores to run them.
    bool WantsSpareCores() const { return probing < 0 && countdown <= 1; }
    void NoteSpareCores(double cores, bool soon) {
        spareCores = cores;
        spareCoresSoon = soon;
    }

private:
    static constexpr int kMaxLevels = 4;  // 1, 2, 4, 8
    struct Level {
        int bands = 1;
        double seconds[kKinds] = {};  // per picture, moving mean
        double cpuSeconds[kKinds] = {};  // likewise, negative when not known
        int seen[kKinds] = {};
        double running = 1;           // moving mean
        int pictures = 0;             // since it was last taken up
        void Restart();
        void Note(int kind, double seconds, double cpuSeconds, double running);
        // A picture's work: its CPU time, over the kinds as often as seen
        // (the wall time on all bands where the CPU time is not known).
        double Work() const;
    };
    // The higher of two levels against the lower, over the kinds both have
    // seen, weighted by how often: how much faster, at how much CPU time.
    struct Comparison {
        bool comparable = false;  // some kind seen on both
        double faster = 1;
        double cpu = 1;
        bool cpuKnown = true;
    };
    Comparison Compare(int lower, int higher) const;
    // Whether the higher of two levels is worth its bands over the lower.
    bool HigherPays(int lower, int higher) const;
    // Whether the cores spare leave room for the bands of `level` beyond
    // those of the level kept.
    bool RoomFor(int level) const;
    void StartProbe(int level, int pictures);
    void EndProbe();

    Level levels[kMaxLevels];
    int levelCount = 1;
    int at = 0;         // the level kept
    int probing = -1;   // the level being tried, if any
    int countdown = 0;  // pictures until the next try, or left of this one
    int interval = 0;   // pictures between tries
    int skip = 0;       // pictures not to count, after a change
    bool first = true;  // the first try: where the pictures' cost points
    bool firstTry = false;  // under way, or going on down
    bool upward = true;  // the direction of the next try
    double spareCores = -1;
    bool spareCoresSoon = false;
};

#endif
