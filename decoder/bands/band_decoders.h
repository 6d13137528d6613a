// The libmpeg2 decoders of one stream, and what of the stream's bytes they
// are handed. With one, it is libmpeg2 as it is. With more, each parses
// every byte but decodes only the slices of its own band of rows
// (mpeg2_slice_region), into frame buffers they all share, on the process's
// workers: the steps that decode slices run on all at once, and a step ends
// only when every band is done, so no band starts a picture before its
// references are whole. Every slice belongs to exactly one band (an MPEG-1
// slice that runs on into the next rows, to the band of its first row), so
// the pictures are those of one decoder, whatever the bands.
//
// How many decoders there are follows each new sequence of the stream (its
// macroblocks, capped by the cores the process may use); how many of them
// decode slices is chosen picture by picture (BandCount): on one band the
// first decoder is given the bytes themselves and no worker is woken.
#ifndef MPEGVIDEO_DECODER_BANDS_BAND_DECODERS_H
#define MPEGVIDEO_DECODER_BANDS_BAND_DECODERS_H

#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "decoder/bands/band_count.h"
#include "decoder/bands/band_input.h"
#include "decoder/bands/band_split.h"
#include "decoder/bands/idle_cores.h"
#include "decoder/bands/worker_pool.h"
#include "decoder/buffer_stream.h"
#include "decoder/frame_buffers.h"
#include "decoder/libmpeg2.h"

// A count of band decoders fixed from the start (0: chosen as usual), every
// picture cut into that many where it has the rows; or, `varying`, the
// bytes of each handover into 1, 2, ... `count` bands in turn, as if the
// choice changed every time. For tests and benchmarks: the plug-in always
// chooses.
struct BandSetting {
    int count = 0;
    bool varying = false;
};

class BandDecoders {
public:
    static constexpr int kMaxBands = ::kMaxBands;
    // Below this many macroblocks per band, threads cost more than they save.
    static constexpr int kMacroblocksPerBand = 300;

    // How many decoders a sequence of pictures this large gets: one per core
    // the process may run on, up to kMaxBands, one per kMacroblocksPerBand.
    static int CountFor(int width, int height);

    // Throws std::bad_alloc, holding nothing, when a decoder cannot be made.
    explicit BandDecoders(BandSetting setting = {});
    ~BandDecoders();
    BandDecoders(const BandDecoders&) = delete;
    BandDecoders& operator=(const BandDecoders&) = delete;

    int Count() const { return static_cast<int>(decoders.size()); }
    // The first decoder's view stands for all: info, position. Valid until
    // the next Parse, which may make the decoders anew.
    const mpeg2_info_t* Info() const { return mpeg2_info(decoders[0].get()); }
    // Bytes of the last handover not yet parsed.
    int32_t Left() const;
    // Steps on which the decoders did not all reach the same state: never,
    // unless libmpeg2 behaves in a way not foreseen here.
    int Divergences() const { return divergences; }
    // Pictures decoded so far on 1, 2, ... kMaxBands bands (index 0 unused),
    // for the benchmark to show what was chosen.
    const int* PicturesOnBands() const { return picturesOnBands; }

    // Stores count bytes pushed in stream, noting, for bands, where their
    // start codes are. Throws std::bad_alloc, storing nothing.
    void Write(BufferStream& stream, const uint8_t* payload, int32_t count);
    // How many of the bytes held may be handed over now: with bands, up to
    // the end of the last start code that ends a run of slices, so that a
    // picture's slices reach the bands at once (one decoder could not return
    // the picture before that code either); with one, all.
    int32_t Handable(const BufferStream& stream) const;
    // Moves `count` bytes held to `to` and hands them over (with bands, each
    // decoder a copy without the slices it would only skip). Throws
    // std::bad_alloc, moving nothing.
    int32_t Hand(BufferStream& stream, int32_t count, uint8_t* to);
    // Hands the last bytes handed over again from `rest` on, after a full
    // reset.
    void HandAgain(const uint8_t* rest);
    // libmpeg2 asked for data and none was handable.
    void NoteDry(const BufferStream& stream) { input.NoteDry(stream); }
    // Makes handable the bytes held back when libmpeg2 last asked for data,
    // which one decoder would have been handed, and returns how many.
    int32_t ReleaseHeldBack() { return input.ReleaseHeldBack(); }
    // The bytes held were dropped.
    void DropInput() { input.Reset(); }

    mpeg2_state_t Parse();
    void Reset(int fullReset);
    // At STATE_SEQUENCE: the sequence's frames, the same to every decoder.
    void LendFrames(FrameBuffers& frames);
    // At STATE_PICTURE and STATE_PICTURE_2ND, before the picture's slices:
    // cuts it into bands, or has every decoder skip them.
    void StartPicture(const mpeg2_sequence_t& sequence, const mpeg2_picture_t& picture, bool skipSlices);

private:
    struct Close {
        void operator()(mpeg2dec_t* decoder) const { mpeg2_close(decoder); }
    };
    using Decoder = std::unique_ptr<mpeg2dec_t, Close>;

    // How frame pictures and field pictures are cut, fixed whenever bytes
    // are handed over, from the sizes of the slices in them, so that the
    // slices each decoder gets and the slices it decodes agree.
    struct Plan {
        int rows = 1;
        int bands = 1;
        int starts[kMaxBands + 1] = {0, 1};
        double costs[kMaxBands] = {};  // of each band's rows
    };
    // The slice codes a decoder may be told to decode: [first, last).
    struct SliceCodes {
        int first;
        int last;
    };

    static void ParseBand(void* self, int band);
    // ParseBand on a worker, for a step in slices: notes when the band
    // ended, and how long it took on its thread.
    static void DecodeBand(void* self, int band);
    // The slices of a picture, on the bands of its plan; what they cost goes
    // to the count.
    void ParseSlices();
    // Hands [start, end) to every decoder; startCodes are where the start
    // codes in it begin, from start. With no sequence known they go to
    // every decoder uncut.
    void Buffer(const uint8_t* start, const uint8_t* end, const std::vector<uint32_t>& startCodes);
    // Notes [start, end) as the last bytes handed over, and keeps the bytes
    // of the last sequence header in them, up to the start code after it:
    // new decoders join the stream with them.
    void NoteHeader(const uint8_t* start, const uint8_t* end);
    // Keeps the start codes of the last bytes handed over from `rest` on,
    // counted from there.
    void KeepCodesFrom(const uint8_t* rest);
    // At a new sequence: as many decoders as it wants, made anew from its
    // header where their number changes.
    void FollowSequence();
    // Makes `made` the decoders, with room to be handed `reserve` bytes;
    // false, changing nothing, when that cannot be had.
    bool Install(std::vector<Decoder>& made, size_t reserve);
    // Room to cut `size` bytes for the bands. Throws std::bad_alloc.
    void Reserve(size_t size);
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

    const BandSetting setting;
    // Whether the decoders may come to be more (their count is chosen, and
    // the process may run on more than one core).
    const bool mayGrow;
    BandInput input;
    std::vector<Decoder> decoders;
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
    // The last bytes handed over, and their start codes.
    const uint8_t* handedStart = nullptr;
    const uint8_t* handedEnd = nullptr;
    std::vector<uint32_t> handedCodes;
    int64_t handedTotal = 0;  // bytes handed over since the decoders were made
    // The last sequence header handed over, from its start code on, and
    // where it began among the bytes handed over; open while the start code
    // after it is still to come.
    std::vector<uint8_t> header;
    int64_t headerStart = -1;
    bool headerOpen = false;

    Plan plans[2];  // frame pictures, field pictures
    BandPace pace;
    BandCount count{1};
    std::unique_ptr<IdleCores> idleCores;
    int chosen = 1;       // the count the plans were made for
    int forcedPlans = 0;  // plans made under a varying count
    // When the bands of the step under way began; how long each was
    // decoded on its thread, by the clock and by its CPU time.
    std::chrono::steady_clock::time_point stepStart;
    double bandSeconds[kMaxBands] = {};  // from stepStart to its end
    double bandBusy[kMaxBands] = {};
    double bandRan[kMaxBands] = {};  // negative when not known
    bool firstStepOfPicture = false;  // the step times a picture's bands from the start
    bool fieldsPlanned = false;  // field pictures may come (not a progressive sequence)
    bool planned = false;        // the last bytes handed over were cut by plans
    bool firstCopied = false;    // and the first decoder was given its copy
    int kind = 0;                // of the picture being decoded: 1 for a field
    int pictureKind = 0;         // and with its coding type, as the count tells pictures apart
    bool inSlices = false;
    int divergences = 0;
    int picturesOnBands[kMaxBands + 1] = {};
};

#endif
