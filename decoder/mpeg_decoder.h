// One decoder instance: the host's handle points at one of these.
#ifndef MPEGVIDEO_DECODER_MPEG_DECODER_H
#define MPEGVIDEO_DECODER_MPEG_DECODER_H

#include <cstdint>
#include <memory>

#include "decoder/bands/band_decoders.h"
#include "decoder/frame_buffers.h"
#include "decoder/libmpeg2.h"
#include "decoder/plane_repacker.h"
#include "decoder/time_code_buffer_stream.h"
#include "plugin/records.h"

class MpegDecoder {
public:
    static constexpr int32_t kInitialWorkCapacity = 1048576;
    static constexpr int32_t kWorkGrowthStep = 10240;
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
    // benchmarks may fix its band count. Throws std::bad_alloc when the
    // buffers or libmpeg2's decoder cannot be allocated.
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

    // The libmpeg2 decoders that share each picture.
    const BandDecoders& Bands() const { return *bandDecoders; }
    bool RepeatPending() const { return repeatPending == 1; }
    int32_t WorkCapacity() const { return workCapacity; }
    const TimeCodeBufferStream& Stream() const { return stream; }

private:
    DecodedFrame* ReturnRepeat();
    bool HasPictureToShow(const mpeg2_info_t& info) const;
    DecodedFrame* ReturnPicture(const mpeg2_info_t& info);
    void HandBufferToLibrary(int32_t held);
    void ParseHeldBackBytes();
    void FinishSequenceSwitch();
    // One libmpeg2 step, with what each header it reaches needs before the
    // next: a new sequence its frame buffers (or a skip), a picture its slice
    // guard.
    mpeg2_state_t Step();
    // Drops the bytes held and what was noted of them.
    void DropHeldInput();
    void SkipSequence();
    void LendFrameBuffers(const mpeg2_sequence_t& sequence);
    void GuardSlices(const mpeg2_info_t& info, const mpeg2_picture_t& picture);

    FrameBuffers frameBuffers;
    std::unique_ptr<BandDecoders> bandDecoders;  // libmpeg2: one decoder, or one per band
    std::unique_ptr<DecodedFrame> frame;
    int32_t repeatPending = 0;
    int64_t lastTime = -1;
    TimeCodeBufferStream stream;
    std::unique_ptr<uint8_t[]> workBuffer;
    int32_t workCapacity = 0;
    int32_t workSize = 0;  // bytes of workBuffer last handed to libmpeg2
    int32_t pendingBytes = 0;
    int64_t frameDuration = 0;
    int32_t repeatTest = 0;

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
