// How a sequence's pictures are cut into bands of rows, one per band
// decoder, and what the bands are learnt to cost: the count (BandCount, from
// the pictures' work, the idle cores and the gain), the pace of each band
// (BandPace) and the timings of the steps that decode slices. The cut never
// changes a picture, only how fast it is decoded.
#ifndef MPEGVIDEO_DECODER_BANDS_BAND_PLAN_H
#define MPEGVIDEO_DECODER_BANDS_BAND_PLAN_H

#include <chrono>
#include <cstdint>
#include <memory>

#include "decoder/bands/band_count.h"
#include "decoder/bands/band_pace.h"
#include "decoder/bands/band_split.h"
#include "decoder/bands/idle_cores.h"
#include "decoder/bands/machine.h"
#include "decoder/libmpeg2.h"
#include "syntax/start_codes.h"

// A count of band decoders fixed from the start (0: chosen as usual), every
// picture cut into that many where it has the rows; or, `varying`, the
// bytes of each handover into 1, 2, ... `count` bands in turn, as if the
// choice changed every time. For tests and benchmarks: the plug-in always
// chooses, on the machine it runs on; tests and fuzz targets may give it
// another `machine` to choose on (kept: it must outlive the decoder).
struct BandSetting {
    int count = 0;
    bool varying = false;
    Machine* machine = nullptr;

    Machine& Seen() const { return machine != nullptr ? *machine : Machine::Real(); }
};

// The slice codes a decoder may be told to decode: [first, last).
struct SliceCodes {
    int first;
    int last;
};

class BandPlan {
public:
    // Below this many macroblocks per band, threads cost more than they save.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    // Fuzzing cuts the small pictures it makes fast into bands too.
    static constexpr int kMacroblocksPerBand = 2;
#else
    static constexpr int kMacroblocksPerBand = 300;
#endif
    // A region [kNoSlices, kNoSlices) holds no slice code.
    static constexpr int kNoSlices = kLastSliceCode + 1;

    // For `decoders` band decoders; `readIdleCores` where more of them may
    // come, so that the count may go up.
    BandPlan(BandSetting setting, bool readIdleCores, int decoders);

    // New decoders, `decoders` of them: the count and the pace start afresh.
    void Restart(int decoders);
    // A new sequence: what was measured was of other pictures.
    void NewSequence() { count.Reset(); }
    // The decoders went different ways: one band until the next sequence.
    void StayOnOne() { count.StayOnOne(); }

    // Cuts the frame and the field pictures of `sequence` whose rows' slices
    // take sliceBytes[row] bytes (all 0: not known), for the count chosen
    // now. With no bands, one decoder decodes every slice.
    void Make(const mpeg2_sequence_t& sequence, const uint32_t* sliceBytes);
    // Whether any picture is cut into more than one band.
    bool Cuts() const { return plans[0].bands > 1 || (fieldsPlanned && plans[1].bands > 1); }
    // The slice codes decoder `band` may be told to decode, whatever kind of
    // picture comes: those of its band over the plans.
    SliceCodes Planned(int band) const;

    // A picture's slices are to come; its kind decides its cut.
    void StartPicture(const mpeg2_picture_t& picture, bool timed);
    // The bands of the picture under way, and the slices of each: every
    // slice has its band, and a decoder beyond them decodes none.
    int Bands() const { return plans[fieldPicture].bands; }
    SliceCodes Region(int band) const;

    // A step in slices, its bands on their threads: when it began, and what
    // each band took, by the clock (from `start` to `end`) and on its thread
    // (`ran` seconds, negative when not known). Bands are timed each on its
    // own thread.
    void StepBegins() { stepStart = setting.Seen().Now(); }
    void BandTimed(int band, std::chrono::steady_clock::time_point start, std::chrono::steady_clock::time_point end,
                   double ran);
    // The step ended; `pictureDone` when it took the slices to the picture's
    // end: a step that began with the picture's slices shows its cost.
    void StepEnds(bool pictureDone);

    // Pictures decoded so far on 1, 2, ... kMaxBands bands (index 0 unused),
    // for the benchmark to show what was chosen.
    const int* PicturesOnBands() const { return picturesOnBands; }

private:
    struct Cut {
        int rows = 1;
        int bands = 1;
        int starts[kMaxBands + 1] = {0, 1};
        double costs[kMaxBands] = {};  // of each band's rows
    };

    const BandSetting setting;
    int decoders = 1;
    Cut plans[2];  // frame pictures, field pictures
    bool fieldsPlanned = false;  // field pictures may come (not a progressive sequence)
    BandPace paces[kMaxBands + 1];  // each count its own
    BandCount count{1, 0};
    std::unique_ptr<IdleCores> idleCores;
    int chosen = 1;       // the count the plans were made for
    int forcedPlans = 0;  // plans made under a varying count

    int fieldPicture = 0;  // the picture under way is a field picture
    int pictureKind = 0;   // and with its coding type, as the count tells pictures apart
    bool timedPicture = false;  // the step under way began with the picture's slices
    std::chrono::steady_clock::time_point stepStart;
    double bandSeconds[kMaxBands] = {};  // from stepStart to its end
    double bandBusy[kMaxBands] = {};
    double bandRan[kMaxBands] = {};  // negative when not known
    int picturesOnBands[kMaxBands + 1] = {};
};

#endif
