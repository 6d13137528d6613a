// The libmpeg2 decoders of a stream, in libmpeg2's own shape: they are
// handed bytes, parse them, tell how many are left and what they found.
// With one, it is libmpeg2 as it is. With more, each parses every header
// but decodes only the slices of its own band of rows (mpeg2_slice_region),
// into frame buffers they all share, on the process's workers: the steps
// that decode slices run on all at once, and a step ends only when every
// band is done, so no band starts a picture before its references are whole.
// Every slice belongs to exactly one band (an MPEG-1 slice that runs on into
// the next rows, to the band of its first row), so the pictures are those of
// one decoder, whatever the bands.
//
// How many decoders there are follows each new sequence (its macroblocks,
// capped by the cores the process may use); how many of them decode slices
// is chosen picture by picture (BandPlan): on one band the first decoder is
// given the bytes themselves and no worker is woken.
#ifndef MPEGVIDEO_DECODER_BANDS_SEQUENCE_DECODERS_H
#define MPEGVIDEO_DECODER_BANDS_SEQUENCE_DECODERS_H

#include <memory>
#include <vector>

#include "decoder/bands/band_copies.h"
#include "decoder/bands/band_plan.h"
#include "decoder/bands/kept_header.h"
#include "decoder/bands/worker_pool.h"
#include "decoder/frame_buffers.h"
#include "decoder/input_span.h"
#include "decoder/libmpeg2.h"

class SequenceDecoders {
public:
    static constexpr int kMaxBands = ::kMaxBands;

    // How many decoders a sequence of pictures this large gets: one per core
    // the process may run on (on `machine`), up to kMaxBands, one per
    // BandPlan::kMacroblocksPerBand.
    static int CountFor(int width, int height, Machine& machine = Machine::Real());

    // Throws std::bad_alloc, holding nothing, when a decoder cannot be made.
    explicit SequenceDecoders(BandSetting setting = {});
    SequenceDecoders(const SequenceDecoders&) = delete;
    SequenceDecoders& operator=(const SequenceDecoders&) = delete;

    // What they are to be handed at a time.
    Handover Wants() const { return Count() > 1 ? Handover::kWholeSliceRuns : Handover::kAnyBytes; }
    // Room to be handed `size` bytes, so that Buffer cannot fail. Throws
    // std::bad_alloc.
    void Reserve(int32_t size);
    // mpeg2_buffer: the bytes stay valid and unchanged until they are
    // parsed; no larger than the room reserved last.
    void Buffer(const InputSpan& span);
    // mpeg2_parse.
    mpeg2_state_t Parse();
    // mpeg2_getpos: bytes of the last span not yet parsed.
    int32_t Left() const;
    // mpeg2_info: the first decoder's view stands for all. Valid until the
    // next FollowSequence, which may make the decoders anew.
    const mpeg2_info_t* Info() const { return mpeg2_info(decoders[0].get()); }
    // mpeg2_reset.
    void Reset(int fullReset);

    // After Parse gave STATE_SEQUENCE: as many decoders as the sequence
    // wants, made anew from its header where their number changes; `rest`
    // is the span's bytes not yet parsed, which new decoders are handed.
    void FollowSequence(const InputSpan& rest);
    // At STATE_SEQUENCE: the sequence's frames, the same to every decoder
    // at that sequence (one that went another way is lent none).
    void LendFrames(FrameBuffers& frames);
    // At STATE_PICTURE and STATE_PICTURE_2ND, before the picture's slices:
    // cuts it into bands, or has every decoder skip them.
    void StartPicture(const mpeg2_sequence_t& sequence, const mpeg2_picture_t& picture, bool skipSlices);

    int Count() const { return static_cast<int>(decoders.size()); }
    // Steps on which the decoders did not all reach the same state: never,
    // unless libmpeg2 behaves in a way not foreseen here.
    int Divergences() const { return divergences; }
    const int* PicturesOnBands() const { return plan.PicturesOnBands(); }

private:
    struct Close {
        void operator()(mpeg2dec_t* decoder) const { mpeg2_close(decoder); }
    };
    using Decoder = std::unique_ptr<mpeg2dec_t, Close>;

    static void ParseBand(void* self, int band);
    // ParseBand on a worker, for a step in slices, timed for the plan.
    static void DecodeBand(void* self, int band);
    // The slices of a picture, on the bands of its plan.
    void ParseSlices();
    // Hands `span` to every decoder: with no sequence known, or on one band,
    // as it is; else each decoder its copy.
    void Distribute(const InputSpan& span);
    // Makes `made` the decoders, with room to be handed `reserve` bytes;
    // false, changing nothing, when that cannot be had.
    bool Install(std::vector<Decoder>& made, size_t reserve);

    const BandSetting setting;
    // Whether the decoders may come to be more (their count is chosen, and
    // the process may run on more than one core).
    const bool mayGrow;
    std::vector<Decoder> decoders;
    std::unique_ptr<WorkerPool::Lease> lease;
    std::vector<mpeg2_state_t> states;
    BandPlan plan;
    BandCopies copies;
    KeptHeader header;
    bool inSlices = false;
    bool planned = false;      // the last span was cut by the plan
    bool firstCopied = false;  // and the first decoder was given its copy
    int divergences = 0;
};

#endif
