// The descriptor table a host reads through GetDecoderInfoArray, and what
// each of its calls does.
//
// A host loads the plug-in (mpegvideo.so, mpegvideo.dll) by path, calls
// GetDecoderInfoArray and picks a decoder by name or FourCC: "Mpeg2 Video
// Decoder" ("MP2V") or "Mpeg1 Video Decoder" ("MP1V"); both carry the same
// entry points. A session: CreateDecoder, then PutData for each sample with
// GetFrame until null after each, ResetDecoder on a seek, DestroyDecoder.
//
// THE FIRST PICTURE AFTER CreateDecoder OR ResetDecoder TAKES THE FIRST TIME
// CODE PUSHED, UNCHANGED: stamp the first sample with the time of the
// picture shown first (not of the I picture it holds), and push no picture
// that refers to one the decoder never had.
//
// Threads: calls into one decoder must not overlap; separate decoders may
// run on separate threads at once. libmpeg2's process-wide first use is made
// exactly once, safely, whichever thread creates the first decoder. A
// decoder of large pictures decodes each in bands on several cores
// (docs/threads-and-bands.md); its pictures, times and marks are those of
// one thread. On damaged input, where a slice is cut short (a splice, noise),
// the number of pictures, their sizes, times, durations, repeats and key
// marks are still those of one thread, but the pixels of a damaged picture
// may not be, and may differ from one run to the next on the same input: a
// damaged slice may be drawn on past its rows into rows that another band
// draws at the same time, and libmpeg2 reads a slice cut short on into bytes
// left from earlier slices, which differ from band to band. Of 1,000 random
// decodes of the test streams (joins of two streams at random bytes, noise,
// resets, samples of random sizes; two sets, each run 3 or 4 times), on 4
// bands 26-30% gave other pixels than one thread (59-67% of the joins, 45-46%
// of those with noise) and 16-21% other pixels from run to run; on 2 bands
// 17-20% and 7-11%; none differed in anything but pixels, and none where the
// stream was whole or the only damage was a reset.
//
// Errors: null pointers give quiet results (null, 0 or nothing); damaged
// input is skipped and decoding resynchronises on the next start code. A
// sequence whose three frame buffers would take more than 1 GiB (pictures
// near 16383 x 16383) is skipped, and decoding goes on with the next one. A
// field picture in a frame of 16 coded rows (no valid stream has one) is
// returned in its turn with none of its slices decoded, as a picture whose
// slices were all lost. Memory exhaustion raises std::bad_alloc to the
// caller, also where libmpeg2 needs the memory (the decoder allocates each
// sequence's frame buffers itself and lends them to libmpeg2). After a
// std::bad_alloc the decoder can be destroyed, or called again: PutData has
// stored nothing of the sample, and GetFrame tries again where it stopped.
#ifndef MPEGVIDEO_DECODER_INFO_H
#define MPEGVIDEO_DECODER_INFO_H

#include <mpegvideo/records.h>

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
// sample's payload for a sequence header: size, frame rate, aspect ratio,
// bit rate; writes info and, when not null, *bitRate. Needs no decoder, and
// prints one diagnostic line per header on standard output. Does nothing
// when sample or info is null, or when the sample's offset is negative or
// beyond its length.
typedef void(MPEGVIDEO_CALL* GetStreamInfoFunction)(const MediaSample* sample, intptr_t ignored1,
                                                    StreamInfo* info, int32_t* bitRate,
                                                    intptr_t ignored2);
// 2 arguments: (config, ignored). A new decoder for config->videoFormat
// (width and height until the stream's own are known; the frame rate, or
// the stream's when it gives no usable duration), or null when config is
// null; raises std::bad_alloc when memory runs out, as the other calls do.
// Release it with DestroyDecoder.
typedef DecoderHandle(MPEGVIDEO_CALL* CreateDecoderFunction)(const DecoderConfig* config,
                                                             intptr_t ignored);
// 2 arguments. Copies the sample's payload (data[offset] up to
// data[length]) with its time code (100 ns units, -1 for none); nothing is
// decoded yet. Returns 1 for a sample whose length is 0, else 0.
typedef int32_t(MPEGVIDEO_CALL* PutDataFunction)(DecoderHandle decoder, const MediaSample* sample);
// 1 argument. The next picture in display order, or null when the input
// pushed so far cannot complete one: call it until null after every
// PutData. The record is the decoder's and stays valid until its next
// GetFrame or DestroyDecoder. libmpeg2 releases the last reference picture
// of a stream only on a sequence end code (00 00 01 B7).
//
// Repeats: when the picture decoded most recently repeats its first field
// (repeat_first_field with top_field_first in an interlaced sequence, or a
// frame repeat in a progressive one), the picture just returned comes back
// a second time, one frame later. The flags are those of the picture whose
// decoding released the one shown, not of the picture shown: a
// soft-telecine stream of 240 pictures gives 299 pictures, not 300.
//
// Times: a picture takes the time code of the sample its bytes begin in,
// unless an earlier picture took it; then that of the first sample wholly
// within its bytes that has one. Against the time expected from the
// picture before (its time plus one frame duration), a time code within
// five frames is jitter and one 150 frames or more away is garbage: both
// give the expected time; a jump in between is taken as it is, and a
// picture without a time code gets the expected time. So a file that
// starts in the middle of a GOP keeps the offset of its first picture, and
// as the frame duration is in whole 100 ns units (333666 at 29.97 fps,
// truncated) an hour at 29.97 fps drifts 7 ms from a container's times.
typedef DecodedFrame*(MPEGVIDEO_CALL* GetFrameFunction)(DecoderHandle decoder);
// 1 argument. For a seek: drops the input held and a pending repeat, and
// restarts timing. The decoder keeps the stream's sequence, so decoding
// resumes at the next picture pushed, without waiting for a sequence
// header; a sequence header of a new size that was just parsed is taken
// over first.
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
