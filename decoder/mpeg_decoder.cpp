#include "decoder/mpeg_decoder.h"

#include <algorithm>
#include <new>

#include "decoder/field_picture_guard.h"
#include "decoder/libmpeg2.h"
#include "decoder/time_stamping.h"

namespace {

// (width + 1) / 2, truncating toward zero, for any configured width.
int32_t HalfWidth(int32_t width) { return static_cast<int32_t>((int64_t{width} + 1) / 2); }

// Such a sequence is skipped rather than given frame buffers.
bool BeyondTheCap(const mpeg2_sequence_t& sequence) {
    return FrameBuffers::BytesFor(sequence) > MpegDecoder::kMaxFrameBufferBytes;
}

}  // namespace

MpegDecoder::MpegDecoder(const DecoderConfig& config, BandSetting bands)
    : decoders(bands), frame(new DecodedFrame{}) {
    const VideoFormat& format = config.videoFormat;
    input.SetHandover(decoders.Wants());

    frame->fixed1 = 1;
    frame->fixed2 = 2;
    frame->width = format.width;
    frame->height = format.height;
    frame->widthY = format.width;
    frame->widthU = frame->widthV = HalfWidth(format.width);
    frame->fixed0 = 2;
    frame->fixed3 = 0;

    frameDuration = FrameDurationFromRate(format.frameRate);
    durationFromStream = frameDuration == kNoTime;
    if (durationFromStream) frameDuration = 0;
}

void MpegDecoder::AddData(const uint8_t* payload, int32_t count, int64_t timeCode) {
    input.Push(payload, count, timeCode);
}

void MpegDecoder::Reset() {
    ParseHeldBackBytes();
    if (sequenceSwitchPending) {
        FinishSequenceSwitch();
    } else {
        decoders.Reset(0);
    }
    libraryWantsData = false;
    input.Drop();
    repeatPending = false;
    lastTime = -1;
}

// Before a reset: one decoder that had asked for more data would have parsed
// the bytes held back here (slices and headers, but nothing that ends a
// picture), choosing and filling frame buffers; so do the decoders that were
// handed whole runs of slices. Not the bytes pushed after it asked: those it
// would never have seen.
void MpegDecoder::ParseHeldBackBytes() {
    if (!libraryWantsData || frameBuffersWanted) return;
    // Those alone, even where a new sequence brings one decoder, which is
    // handed every byte held.
    int32_t released = input.ReleaseHeldBack();
    if (released == 0) return;
    for (;;) {
        if (Step() != STATE_BUFFER) continue;
        const int32_t held = std::min(input.Handable(), released);
        if (held == 0) return;
        Hand(held);
        released -= held;
    }
}

// A sequence header of another picture size or chroma format gives its
// geometry to libmpeg2's decoding at once, but libmpeg2 switches to the
// sequence, and to its frame buffers, only on the parse after the one that
// ends the old sequence (STATE_INVALID_END). A reset in between would cancel
// the switch: libmpeg2 would decode the pictures after it with the new
// geometry into the old sequence's frame buffers, beyond their ends where
// the new pictures are larger. That parse reads no input, so it is made
// here, before the reset. The new sequence's frame buffers are lent on the
// next GetNextFrame: the picture returned last may be in the old ones, and
// stays valid until then.
void MpegDecoder::FinishSequenceSwitch() {
    Parse();  // STATE_SEQUENCE
    sequenceSwitchPending = false;
    if (BeyondTheCap(*decoders.Info()->sequence)) {
        decoders.Reset(1);  // skipped, as in SkipSequence
        return;
    }
    frameBuffersWanted = true;
    decoders.Reset(0);
}

mpeg2_state_t MpegDecoder::Parse() {
    const mpeg2_state_t state = decoders.Parse();
    if (state == STATE_SEQUENCE) {
        decoders.FollowSequence(input.Rest(decoders.Left()));
        input.SetHandover(decoders.Wants());
    }
    return state;
}

mpeg2_state_t MpegDecoder::Step() {
    const mpeg2_state_t state = libraryWantsData ? STATE_BUFFER : Parse();
    libraryWantsData = false;
    sequenceSwitchPending = state == STATE_INVALID_END;
    const mpeg2_info_t& info = *decoders.Info();
    switch (state) {
    case STATE_SEQUENCE:
        if (BeyondTheCap(*info.sequence)) {
            SkipSequence();
        } else {
            frameBuffersWanted = true;
            LendFrameBuffers(*info.sequence);
        }
        break;
    case STATE_PICTURE:
        GuardSlices(info, *info.current_picture);
        break;
    case STATE_PICTURE_2ND:
        GuardSlices(info, *info.current_picture_2nd);
        break;
    default:
        break;
    }
    return state;
}

void MpegDecoder::Hand(int32_t count) {
    decoders.Reserve(count);
    decoders.Buffer(input.Hand(count));
}

DecodedFrame* MpegDecoder::GetNextFrame() {
    if (repeatPending) return ReturnRepeat();

    if (frameBuffersWanted) LendFrameBuffers(*decoders.Info()->sequence);
    for (;;) {
        const mpeg2_state_t state = Step();
        // A new sequence may bring new decoders.
        const mpeg2_info_t* info = decoders.Info();
        switch (state) {
        case STATE_BUFFER: {
            const int32_t held = input.Handable();
            if (held <= 0) {
                libraryWantsData = true;
                input.NoteDry();
                return nullptr;
            }
            Hand(held);
            break;
        }
        case STATE_SLICE: {
            const mpeg2_picture_t* decoded = info->current_picture_2nd != nullptr
                                                 ? info->current_picture_2nd
                                                 : info->current_picture;
            repeatsFirstField = RepeatsTopFieldFirst(decoded);
            pictureSinceEnd = true;
            if (HasPictureToShow(*info)) return ReturnPicture(*info);
            break;
        }
        case STATE_END:
        case STATE_INVALID_END: {
            const bool show = pictureSinceEnd && HasPictureToShow(*info);
            pictureSinceEnd = false;
            if (show) return ReturnPicture(*info);
            break;
        }
        default:
            break;
        }
    }
}

// Makes libmpeg2 forget the sequence just parsed, before it allocates frame
// buffers for it, and hands it back the rest of the input: it then looks for
// the next sequence header, skipping this sequence's pictures.
void MpegDecoder::SkipSequence() {
    const int32_t left = decoders.Left();
    decoders.Reset(1);
    decoders.Buffer(input.Rest(left));
    pictureSinceEnd = false;
}

// libmpeg2 then allocates no frame buffers of its own for the sequence.
void MpegDecoder::LendFrameBuffers(const mpeg2_sequence_t& sequence) {
    frameBuffers.Allocate(sequence);
    decoders.LendFrames(frameBuffers);
    frameBuffersWanted = false;
}

// Called for every picture header, before libmpeg2 decodes its slices. A
// guarded picture is still shown in its turn, holding what its frame buffer
// held, as when all of a picture's slices are lost.
void MpegDecoder::GuardSlices(const mpeg2_info_t& info, const mpeg2_picture_t& picture) {
    if (info.sequence == nullptr) return;
    decoders.StartPicture(*info.sequence, picture, OverrunsFrameBuffers(*info.sequence, picture));
}

bool MpegDecoder::HasPictureToShow(const mpeg2_info_t& info) const {
    return info.display_fbuf != nullptr && info.display_fbuf->buf[0] != nullptr &&
           info.display_fbuf->buf[1] != nullptr && info.display_fbuf->buf[2] != nullptr &&
           info.sequence != nullptr;
}

DecodedFrame* MpegDecoder::ReturnPicture(const mpeg2_info_t& info) {
    const int64_t timeCode = input.TakeTimeCode(decoders.Left());

    const mpeg2_picture_t* shown = info.display_picture;
    const uint32_t flags = shown != nullptr ? shown->flags : 0;
    frame->keyFrame = (flags & PIC_MASK_CODING_TYPE) == PIC_FLAG_CODING_TYPE_I ? 1 : 0;

    const mpeg2_sequence_t& sequence = *info.sequence;
    const bool interlaced = (flags & PIC_FLAG_PROGRESSIVE_FRAME) == 0;
    const Planes planes = repacker.Repack(sequence, *info.display_fbuf, interlaced);
    const int32_t width = static_cast<int32_t>(sequence.picture_width);
    frame->planeY = planes.y;
    frame->planeU = planes.u;
    frame->planeV = planes.v;
    frame->width = width;
    frame->height = static_cast<int32_t>(sequence.picture_height);
    frame->widthY = width;
    frame->widthU = frame->widthV = HalfWidth(width);

    if (durationFromStream) frameDuration = FrameDurationFromPeriod(sequence.frame_period);
    const int64_t time = StampTime(timeCode, lastTime, frameDuration);
    frame->presentationTime = time;
    frame->presentationTimeCopy = time;
    frame->duration = static_cast<int32_t>(frameDuration);
    lastTime = time;

    frame->fixed3 = 0;
    if (repeatsFirstField) repeatPending = true;
    return frame.get();
}

DecodedFrame* MpegDecoder::ReturnRepeat() {
    repeatPending = false;
    const int64_t time = NextFrameTime(lastTime, frameDuration);
    frame->presentationTime = time;
    frame->presentationTimeCopy = time;
    lastTime = time;
    return frame.get();
}
