// The libmpeg2 decoders of one stream. With one, it is libmpeg2 as it is.
// With more, each parses every byte but decodes only the slices of its own
// band of rows (mpeg2_slice_region), into frame buffers they all share, on
// the process's workers: the steps that decode slices run on all at once,
// and a step ends only when every band is done, so no band starts a picture
// before its references are whole. Every slice belongs to exactly one band
// (an MPEG-1 slice that runs on into the next rows, to the band of its first
// row), so the pictures are those of one decoder, whatever the bands. How
// many of the decoders decode slices is chosen picture by picture from what
// the pictures cost and what the bands give (BandChoice): on one band the
// first decoder is given the bytes themselves and no worker is woken.
#ifndef MPEGVIDEO_DECODER_BANDS_BAND_DECODERS_H
#define MPEGVIDEO_DECODER_BANDS_BAND_DECODERS_H

#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "decoder/bands/band_choice.h"
#include "decoder/bands/band_split.h"
#include "decoder/bands/spare_cores.h"
#include "decoder/bands/worker_pool.h"
#include "decoder/frame_buffers.h"
#include "decoder/libmpeg2.h"

class BandDecoders {
public:
    static constexpr int kMaxBands = ::kMaxBands;
    // Below this many macroblocks per band, threads cost more than they save.
    static constexpr int kMacroblocksPerBand = 300;

    // How many decoders a stream of pictures this large gets: one per core
    // the process may run on, up to kMaxBands, one per kMacroblocksPerBand;
    // the most bands its pictures may be cut into.
    static int CountFor(int width, int height);
    // Makes CountFor return `count`, and every picture use that many bands
    // where it has the rows (0: decide as usual); or, `varying`, the bytes of
    // each handover 1, 2, ... `count` bands in turn, as if the choice changed
    // every time. For tests; the plug-in exports nothing of it.
    static void ForceCount(int count, bool varying = false);

    // Throws std::bad_alloc, holding nothing, when a decoder cannot be made.
    explicit BandDecoders(int count);
    ~BandDecoders();
    BandDecoders(const BandDecoders&) = delete;
    BandDecoders& operator=(const BandDecoders&) = delete;

    int Count() const { return static_cast<int>(decoders.size()); }
    // The first decoder's view stands for all: info, position.
    const mpeg2_info_t* Info() const { return mpeg2_info(decoders[0].get()); }
    // Bytes of the last Buffer not yet parsed.
    int32_t Left() const;
    // Steps on which the decoders did not all reach the same state: never,
    // unless libmpeg2 behaves in a way not foreseen here.
    int Divergences() const { return divergences; }
    // Pictures decoded so far on 1, 2, ... kMaxBands bands (index 0 unused),
    // for the benchmark to show what was chosen.
    const int* PicturesOnBands() const { return picturesOnBands; }

    mpeg2_state_t Parse();
    // Makes sure Buffer can take `size` bytes without allocating. Throws
    // std::bad_alloc.
    void Reserve(size_t size);
    // Hands [start, end) to every decoder: with bands, each a copy without
    // the slices it would only skip over (keeping the start code of the first
    // slice of each run, so that every decoder passes through the same states).
    // startCodes are where the start codes in [start, end) begin, from
    // start, as found when the bytes were pushed; with no sequence known
    // the bytes go to every decoder uncut, and they are not needed.
    void Buffer(uint8_t* start, uint8_t* end, const std::vector<uint32_t>& startCodes);
    void Reset(int fullReset);
    // At STATE_SEQUENCE: the sequence's frames, the same to every decoder.
    void LendFrames(FrameBuffers& frames);
    // At STATE_PICTURE and STATE_PICTURE_2ND, before the picture's slices:
    // cuts it into bands, or has every decoder skip them.
    void StartPicture(const mpeg2_sequence_t& sequence, const mpeg2_picture_t& picture,
                      bool skipSlices);

private:
    struct Close {
        void operator()(mpeg2dec_t* decoder) const { mpeg2_close(decoder); }
    };

    // How frame pictures and field pictures are cut, fixed whenever bytes
    // are handed over, from the sizes of the slices in them, so that the
    // slices each decoder gets and the slices it decodes agree.
    struct Plan {
        int rows = 1;
        int bands = 1;
        int starts[kMaxBands + 1] = {0, 1};
        double costs[kMaxBands] = {};  // of each band's rows
    };
    static void ParseBand(void* self, int band);
    // ParseBand on a worker, for a step in slices: notes when the band
    // ended, and how long its thread ran while decoding it.
    static void DecodeBand(void* self, int band);
    // The share of their decoding time the first `bands` bands' threads ran
    // for: 1 when not known.
    double Running(int bands) const;
    // The CPU time of a step in slices on `bands` bands: the caller's since
    // callerStart (its thread's CPU clock) and the workers' bands; negative
    // when not known.
    double StepCpu(int bands, double callerStart) const;
    // The slice codes a decoder may be told to decode: [first, last).
    struct SliceCodes {
        int first;
        int last;
    };
    // Fills `codes` from the start codes of [start, end), and adds the bytes
    // of each row's slices to sliceBytes.
    void IndexStartCodes(const uint8_t* start, const uint8_t* end, const std::vector<uint32_t>& startCodes,
                         uint32_t* sliceBytes);
    void MakePlans(const mpeg2_sequence_t& sequence, const uint32_t* sliceBytes);
    // The slice codes each decoder may be told to decode, whatever kind of
    // picture comes: those of its band over the plans.
    void PlannedSliceCodes(SliceCodes* bands) const;
    // Each decoder's copy of [start, end): without the slices outside its
    // band's codes, but for the start code of the first of each run.
    void CopyInputs(const uint8_t* start, const uint8_t* end, const SliceCodes* bands);

    std::vector<std::unique_ptr<mpeg2dec_t, Close>> decoders;
    std::unique_ptr<WorkerPool::Lease> lease;
    std::vector<mpeg2_state_t> states;
    std::vector<std::vector<uint8_t>> inputs;  // each decoder's copy
    // The first decoder's copy, piece by piece: where each piece starts in
    // the copy and in the bytes handed over, which its position is told in.
    struct Piece {
        size_t copied;
        size_t handed;
    };
    std::vector<Piece> pieces;
    size_t handedSize = 0;
    // The start codes of the bytes handed over: where each is, where the
    // bytes worth passing on after it end, and its code.
    struct StartCode {
        const uint8_t* at;
        const uint8_t* end;
        uint32_t code;
    };
    std::vector<StartCode> codes;
    Plan plans[2];         // frame pictures, field pictures
    BandPace pace;
    BandChoice choice;
    SpareCores spareCores;
    int chosen = 1;  // the count the plans were made for
    int forcedPlans = 0;  // plans made under a varying forced count
    // When the bands of the step under way began, and when each ended; how
    // long each was decoded, and how much of that its thread ran.
    std::chrono::steady_clock::time_point stepStart;
    double bandSeconds[kMaxBands] = {};
    double bandBusy[kMaxBands] = {};
    double bandRan[kMaxBands] = {};  // its thread's CPU time over the band
    double bandCpu[kMaxBands] = {};  // and since its last band ended
    bool bandOnCaller[kMaxBands] = {};
    std::thread::id caller;
    bool firstStepOfPicture = false;  // the step times a picture's bands from the start
    bool fieldsPlanned = false;  // field pictures may come (not a progressive sequence)
    bool planned = false;  // the last bytes handed over were cut by plans
    bool firstCopied = false;  // and the first decoder was given its copy
    int kind = 0;          // of the picture being decoded: 1 for a field
    int pictureKind = 0;   // and with its coding type, as the choice tells pictures apart
    bool inSlices = false;
    int divergences = 0;
    int picturesOnBands[kMaxBands + 1] = {};
};

#endif
