// The entry points stored in the descriptor table: a thin C layer over
// MpegDecoder and the probe, testing pointer arguments for null only.
#ifndef MPEGVIDEO_PLUGIN_ENTRY_POINTS_H
#define MPEGVIDEO_PLUGIN_ENTRY_POINTS_H

#include <mpegvideo/decoder_info.h>

extern "C" {
void MPEGVIDEO_CALL GetStreamInfo(const MediaSample* sample, intptr_t ignored1, StreamInfo* info,
                                  int32_t* bitRate, intptr_t ignored2);
DecoderHandle MPEGVIDEO_CALL CreateDecoder(const DecoderConfig* config, intptr_t ignored);
int32_t MPEGVIDEO_CALL PutData(DecoderHandle decoder, const MediaSample* sample);
DecodedFrame* MPEGVIDEO_CALL GetFrame(DecoderHandle decoder);
void MPEGVIDEO_CALL ResetDecoder(DecoderHandle decoder);
void MPEGVIDEO_CALL DestroyDecoder(DecoderHandle decoder);
}

#endif
