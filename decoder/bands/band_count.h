// How many bands a stream's pictures are cut into, from three measured
// quantities:
// - the work of a picture (the bands' summed time on their threads, a moving
//   mean): a count is used only while each band gets enough of it (the
//   smallest band, what handing a band to a worker takes on this machine),
//   since waking a worker, passing reference rows between cores and waiting
//   for the last band cost tens of microseconds a picture;
// - the cores nobody uses (the system's idle counts): a band more is taken
//   only where a core is idle for it, never from other programs;
// - what going up gave: the pictures' wall time on the count gone up to,
//   against its neighbour of the same kind on the count before, while the
//   gain is checked (every third and fourth picture in turn on the count
//   before; the median of such pairs): neighbours cost alike, where a
//   stream's pictures change in cost from scene to scene far more than
//   bands change them. Where the gain is not clearly
//   there (slow wake-ups, cores that are busy after all), or the bands'
//   threads are kept waiting for cores, the count goes back down. A rise of
//   more than one band that gained too little is followed at once by one
//   halfway to it, and so on down to a rise of one; where that does not pay
//   either, or the threads were kept waiting, the count stays down for a
//   while that doubles each time it happens again.
// A count the work no longer fills by half goes down at once.
#ifndef MPEGVIDEO_DECODER_BANDS_BAND_COUNT_H
#define MPEGVIDEO_DECODER_BANDS_BAND_COUNT_H

class BandCount {
public:
    // Pictures are told apart by kind (frame or field picture and coding
    // type: 2 x 4), whose costs differ by far more than bands change them.
    static constexpr int kKinds = 8;

    // A band more is taken for each core idle (rounded).
    static constexpr double kIdlePerBand = 1;
    // Going up from n to m bands must make the pictures (m / n)^kGainExponent
    // as fast: 1.41x for twice the bands, 2x for four times.
    static constexpr double kGainExponent = 0.5;
    // Band threads that ran for less of their decoding time than this were
    // kept waiting for a core.
    static constexpr double kLeastRunning = 0.85;

    // Chooses among 1 to `most` bands, each band to have at least
    // `smallestBand` seconds of a picture's work (0: not known yet, and no
    // count goes up).
    BandCount(int most, double smallestBand);
    // What waking a worker takes changed: so does the smallest band.
    void NoteSmallestBand(double seconds) { smallestBand = seconds; }

    // The count to cut the next picture for: while a gain is checked, the
    // one gone up to, and every third and fourth picture in turn the one
    // before.
    int Bands() const { return checkLeft > 0 && onBefore ? from : bands; }

    // Whether the next picture may make the count go up, and the idle
    // cores are wanted for it (reading them costs a file read).
    bool WantsIdleCores() const;
    // The idle cores of the process's cores, summed over a recent while;
    // negative when not known (no count goes up then).
    void NoteIdleCores(double cores) { idleCores = cores; }

    // A whole picture of kind `kind`, cut for `cutFor` bands, took `wall`
    // seconds, and `work` seconds on its bands' threads; they ran for
    // `running` of the time they were decoding it (1 when not known).
    // Pictures cut for another count than those chosen are not counted.
    void Learn(int cutFor, int kind, double wall, double work, double running);

    // Bands are not to be used again until Reset (they gave other pictures).
    void StayOnOne();
    // A new sequence: what was measured is of other pictures.
    void Reset();

private:
    void GoTo(int count);
    void StartCheck(int count);
    // A picture while the gain is checked; whether it was one counted on
    // the count gone up to.
    bool Check(int cutFor, int kind, double wall);
    // A picture counted on the count chosen: the means.
    void Note(double work, double running);
    void EndCheck();
    // Down to `count`, and no count goes up for a while.
    void Back(int count);

    int most = 1;
    double smallestBand;
    int bands = 1;
    bool onOne = false;
    int skip = 0;         // pictures not to count, after a change
    int seen = 0;         // pictures counted on this count
    double work = -1;     // a picture's, moving mean
    double running = 1;   // on this count, moving mean
    // While the gain of going up from `from` to `bands` is checked: the
    // pictures left and seen, whether the next is cut for `from`, the last
    // picture of each kind (its count, 0 `from` or 1 `bands`, -1 none; when;
    // its wall), and the pairs of neighbours compared, with the logarithm
    // of each one's gain.
    int from = 0;
    int checkLeft = 0;
    int checked = 0;
    bool onBefore = false;
    int lastOn[kKinds] = {};
    int lastAt[kKinds] = {};
    double lastWall[kKinds] = {};
    static constexpr int kMostPairs = 64;  // more than a check's pictures
    double logGains[kMostPairs] = {};
    int pairs = 0;
    int hold = 0;          // pictures before going up again
    int failedAt = 0;      // a count gone up to that did not pay (0: none since the last hold)
    int holdLength = 0;    // the next hold
    double idleCores = -1;
};

#endif
