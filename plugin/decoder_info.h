// The descriptor table a host reads through GetDecoderInfoArray.
#ifndef MPEGVIDEO_PLUGIN_DECODER_INFO_H
#define MPEGVIDEO_PLUGIN_DECODER_INFO_H

#include "plugin/records.h"

// Entry points use the callee-pops convention of 32-bit Windows, so the
// number of 32-bit arguments of each is part of the interface. 64-bit
// builds have one convention only.
#if defined(__i386__) || defined(_M_IX86)
#define MPEGVIDEO_CALL __attribute__((stdcall))
#else
#define MPEGVIDEO_CALL
#endif

#if defined(_WIN32)
#define MPEGVIDEO_EXPORT
#else
#define MPEGVIDEO_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Handles are the address of a decoder instance; the host treats them as
// opaque. Every record pointer belongs to the caller and is used only
// during the call, except the returned DecodedFrame (see records.h).
typedef void* DecoderHandle;

// 5 arguments: (sample, ignored, info, bitRate, ignored). Probes the
// sample's payload for a sequence header; writes info and, when not null,
// *bitRate. Does nothing when sample or info is null, or when the sample's
// offset is negative or beyond its length.
typedef void(MPEGVIDEO_CALL* GetStreamInfoFunction)(const MediaSample* sample, intptr_t ignored1,
                                                    StreamInfo* info, int32_t* bitRate,
                                                    intptr_t ignored2);
// 2 arguments: (config, ignored). A new decoder, or null when config is
// null; raises std::bad_alloc when memory runs out, as the other calls do.
// Release it with DestroyDecoder.
typedef DecoderHandle(MPEGVIDEO_CALL* CreateDecoderFunction)(const DecoderConfig* config,
                                                             intptr_t ignored);
// 2 arguments. Copies the sample's payload (data[offset] to data[length])
// with its time code. Returns 1 for a sample whose length is 0, else 0.
typedef int32_t(MPEGVIDEO_CALL* PutDataFunction)(DecoderHandle decoder, const MediaSample* sample);
// 1 argument. The next picture in display order, or null when the input
// pushed so far cannot complete one. The record is the decoder's and stays
// valid until its next GetFrame or DestroyDecoder.
typedef DecodedFrame*(MPEGVIDEO_CALL* GetFrameFunction)(DecoderHandle decoder);
// 1 argument. Drops the input held and a pending repeat, restarts timing.
typedef void(MPEGVIDEO_CALL* ResetDecoderFunction)(DecoderHandle decoder);
// 1 argument. Destroys the decoder; the handle is invalid afterwards.
typedef void(MPEGVIDEO_CALL* DestroyDecoderFunction)(DecoderHandle decoder);

#ifdef __cplusplus
typedef char16_t DecoderNameUnit;
#else
typedef uint16_t DecoderNameUnit;
#endif

typedef struct DecoderInfo {
    DecoderNameUnit name[128];  // UTF-16LE, zero-terminated
    uint32_t fourCC;     // first character in the lowest byte
    int32_t value1;      // 2
    int32_t value2;      // 3
    GetStreamInfoFunction getStreamInfo;
    void* slot1;  // always null: this operation is not offered
    CreateDecoderFunction createDecoder;
    PutDataFunction putData;
    GetFrameFunction getFrame;
    ResetDecoderFunction resetDecoder;
    DestroyDecoderFunction destroyDecoder;
} DecoderInfo;
MPEGVIDEO_ASSERT_FIELD(DecoderInfo, name, 0, 0);
MPEGVIDEO_ASSERT_FIELD(DecoderInfo, fourCC, 256, 256);
MPEGVIDEO_ASSERT_FIELD(DecoderInfo, value1, 260, 260);
MPEGVIDEO_ASSERT_FIELD(DecoderInfo, value2, 264, 264);
MPEGVIDEO_ASSERT_FIELD(DecoderInfo, getStreamInfo, 268, 272);
MPEGVIDEO_ASSERT_FIELD(DecoderInfo, slot1, 272, 280);
MPEGVIDEO_ASSERT_FIELD(DecoderInfo, createDecoder, 276, 288);
MPEGVIDEO_ASSERT_FIELD(DecoderInfo, putData, 280, 296);
MPEGVIDEO_ASSERT_FIELD(DecoderInfo, getFrame, 284, 304);
MPEGVIDEO_ASSERT_FIELD(DecoderInfo, resetDecoder, 288, 312);
MPEGVIDEO_ASSERT_FIELD(DecoderInfo, destroyDecoder, 292, 320);
MPEGVIDEO_ASSERT_SIZE(DecoderInfo, 296, 328);

// The plug-in's one export, by name (ordinal 1 on Windows). Returns the
// static array: the two decoders, then an all-zero record. Same address on
// every call; never written.
MPEGVIDEO_EXPORT const DecoderInfo* MPEGVIDEO_CALL GetDecoderInfoArray(void);

typedef const DecoderInfo*(MPEGVIDEO_CALL* GetDecoderInfoArrayFunction)(void);

#ifdef __cplusplus
}
#endif

#endif
