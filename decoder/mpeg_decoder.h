// One decoder instance: the host's handle points at one of these.
#ifndef MPEGVIDEO_DECODER_MPEG_DECODER_H
#define MPEGVIDEO_DECODER_MPEG_DECODER_H

#include <cstdint>
#include <memory>

#include <mpegvideo/records.h>

#include "decoder/bands/sequence_decoders.h"
#include "decoder/decoder_input.h"
#include "decoder/frame_buffers.h"
#include "decoder/libmpeg2.h"
#include "decoder/plane_repacker.h"

class MpegDecoder {
public:
    // Sequences whose three frame buffers would take more than this are
    // skipped, so that no stream makes a decoder take more; no real stream
    // comes near (1920x1088 4:2:2 needs 12 MiB).
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    // Fuzzing explores the skip without spending its time on huge pictures.
    static constexpr uint64_t kMaxFrameBufferBytes = uint64_t{32} << 20;
#else
    static constexpr uint64_t kMaxFrameBufferBytes = uint64_t{1} << 30;
#endif

    // A decoder with the host's configuration (read, not kept); tests and
    // benchmarks may fix how its decoders share pictures. Throws
    // std::bad_alloc when the buffers or libmpeg2's decoder cannot be
    // allocated.
    explicit MpegDecoder(const DecoderConfig& config, BandSetting bands = {});
    MpegDecoder(const MpegDecoder&) = delete;
    MpegDecoder& operator=(const MpegDecoder&) = delete;

    // Copies count bytes and queues their time code; libmpeg2 is not called.
    // Throws std::bad_alloc, keeping neither, when either cannot be stored.
    void AddData(const uint8_t* payload, int32_t count, int64_t timeCode);

    // The next picture in display order, or null when the input held cannot
    // complete another one. The record, and the planes it points to, stay
    // valid until the next GetNextFrame or the destructor. Throws
    // std::bad_alloc when a new sequence's frame buffers cannot be allocated;
    // the next call tries again before decoding on.
    DecodedFrame* GetNextFrame();

    // Drops the input held and restarts the timing; libmpeg2 keeps its
    // sequence, so decoding resumes at the next picture.
    void Reset();

    // The libmpeg2 decoders, which may share each picture.
    const SequenceDecoders& Decoders() const { return decoders; }
    bool RepeatPending() const { return repeatPending; }
    int32_t WorkCapacity() const { return input.WorkCapacity(); }
    const TimeCodeBufferStream& Stream() const { return input.Stream(); }

private:
    DecodedFrame* ReturnRepeat();
    bool HasPictureToShow(const mpeg2_info_t& info) const;
    DecodedFrame* ReturnPicture(const mpeg2_info_t& info);
    // Hands `count` bytes held to the decoders. Throws std::bad_alloc,
    // handing nothing over.
    void Hand(int32_t count);
    void ParseHeldBackBytes();
    void FinishSequenceSwitch();
    // mpeg2_parse, and at a new sequence, the decoders it wants.
    mpeg2_state_t Parse();
    // One libmpeg2 step, with what each header it reaches needs before the
    // next: a new sequence its frame buffers (or a skip), a picture its slice
    // guard.
    mpeg2_state_t Step();
    void SkipSequence();
    void LendFrameBuffers(const mpeg2_sequence_t& sequence);
    void GuardSlices(const mpeg2_info_t& info, const mpeg2_picture_t& picture);

    FrameBuffers frameBuffers;
    DecoderInput input;
    SequenceDecoders decoders;
    std::unique_ptr<DecodedFrame> frame;
    // The picture returned last is to be returned once more, a frame later.
    bool repeatPending = false;
    int64_t lastTime = -1;
    int64_t frameDuration = 0;
    // The picture decoded last repeats its first field: the next picture
    // returned is followed by its repeat.
    bool repeatsFirstField = false;

    // No usable configured rate: the duration follows the stream's sequence.
    bool durationFromStream = false;
    // libmpeg2 asked for data and got none: it would only ask again, so the
    // next GetNextFrame hands it data without asking.
    bool libraryWantsData = false;
    // Whether libmpeg2 has decoded a picture since the last sequence end. At
    // the end of a sequence that decoded nothing it still names a display
    // buffer, holding nothing new (or null planes); that is not shown.
    bool pictureSinceEnd = false;
    // libmpeg2 announced a sequence whose frame buffers could not be
    // allocated: it must not go on to its first picture before it has them.
    bool frameBuffersWanted = false;
    // The last step ended a sequence for one of another size or chroma
    // format, and libmpeg2 has yet to switch to it (FinishSequenceSwitch).
    bool sequenceSwitchPending = false;
    PlaneRepacker repacker;
};

#endif
