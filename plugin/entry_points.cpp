/*
 * Adapts the C calls of the descriptor table to MpegDecoder and the sequence header probe. Null
 * handles and records are turned away here, and Payload reduces a sample to a start and a count
 * before its bytes are passed on. CreateDecoder makes the object that the other decoder calls cast
 * back from the handle, until DestroyDecoder deletes it.
 */
#include "plugin/entry_points.h"

#include "decoder/mpeg_decoder.h"
#include "probe/sequence_header_probe.h"

namespace {

// The host's payload, or false when offset and length do not describe bytes
// inside the host's buffer.
bool Payload(const MediaSample& sample, const uint8_t** start, int32_t* count) {
    // An offset equal to length passes with a count of 0, and the two tests together also rule out
    // a negative length.
    if (sample.offset < 0 || sample.offset > sample.length) return false;
    *start = sample.data == nullptr ? nullptr : sample.data + sample.offset;
    *count = sample.length - sample.offset;
    return true;
}

MpegDecoder* Decoder(DecoderHandle handle) { return static_cast<MpegDecoder*>(handle); }

}  // namespace

extern "C" {

void MPEGVIDEO_CALL GetStreamInfo(const MediaSample* sample, intptr_t, StreamInfo* info,
                                  int32_t* bitRate, intptr_t) {
    if (sample == nullptr || info == nullptr) return;
    const uint8_t* start;
    int32_t count;
    if (!Payload(*sample, &start, &count) || start == nullptr) return;
    ProbeSequenceHeader(start, count, info, bitRate);
}

DecoderHandle MPEGVIDEO_CALL CreateDecoder(const DecoderConfig* config, intptr_t) {
    if (config == nullptr) return nullptr;
    return new MpegDecoder(*config);
}

int32_t MPEGVIDEO_CALL PutData(DecoderHandle decoder, const MediaSample* sample) {
    if (decoder == nullptr || sample == nullptr) return 0;
    // Tested before the payload, so an empty sample gives 1 whatever its offset and data.
    if (sample->length == 0) return 1;
    const uint8_t* start;
    int32_t count;
    if (Payload(*sample, &start, &count) && start != nullptr && count > 0) {
        Decoder(decoder)->AddData(start, count, sample->timeCode);
    }
    // A sample turned away gives 0 too, the same as one stored.
    return 0;
}

DecodedFrame* MPEGVIDEO_CALL GetFrame(DecoderHandle decoder) {
    if (decoder == nullptr) return nullptr;
    return Decoder(decoder)->GetNextFrame();
}

void MPEGVIDEO_CALL ResetDecoder(DecoderHandle decoder) {
    if (decoder == nullptr) return;
    Decoder(decoder)->Reset();
}

void MPEGVIDEO_CALL DestroyDecoder(DecoderHandle decoder) {
    if (decoder == nullptr) return;
    delete Decoder(decoder);
}

}  // extern "C"
