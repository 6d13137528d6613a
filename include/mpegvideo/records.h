// Records that cross the plug-in boundary.
//
// The host media application's interface is 32-bit x86 (little-endian, 4-byte
// pointers); the offsets asserted under `__i386__` are that interface. A
// build with 8-byte pointers widens each pointer in place and lets the later
// fields follow at natural alignment. Bytes that belong to the host are kept
// as explicit reserved ranges: the plug-in neither reads nor writes them.
#ifndef MPEGVIDEO_RECORDS_H
#define MPEGVIDEO_RECORDS_H

// Usable from C (C11) and C++.
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define MPEGVIDEO_STATIC_ASSERT static_assert
#else
#define MPEGVIDEO_STATIC_ASSERT _Static_assert
#endif

#define MPEGVIDEO_ASSERT_FIELD(type, field, offset32, offset64)                       \
    MPEGVIDEO_STATIC_ASSERT(offsetof(type, field) ==                                  \
                                (sizeof(void*) == 4 ? (offset32) : (offset64)),        \
                            #type "." #field " is at the wrong offset")
#define MPEGVIDEO_ASSERT_SIZE(type, size32, size64)                                   \
    MPEGVIDEO_STATIC_ASSERT(sizeof(type) == (sizeof(void*) == 4 ? (size32) : (size64)), \
                            #type " has the wrong size")

// A piece of compressed input. Host-owned; read during PutData and
// GetStreamInfo only. The payload is data[offset] up to data[length].
typedef struct MediaSample {
    uint8_t hostBytes0[24];
    int64_t timeCode;  // 100 ns units, -1 when the sample has no time
    const uint8_t* data;
    int32_t length;
    int32_t offset;
} MediaSample;
MPEGVIDEO_ASSERT_FIELD(MediaSample, timeCode, 24, 24);
MPEGVIDEO_ASSERT_FIELD(MediaSample, data, 32, 32);
MPEGVIDEO_ASSERT_FIELD(MediaSample, length, 36, 40);
MPEGVIDEO_ASSERT_FIELD(MediaSample, offset, 40, 44);

typedef struct VideoFormat {
    int32_t width;
    int32_t height;
    double frameRate;  // frames per second
    uint8_t hostBytes16[24];
} VideoFormat;
MPEGVIDEO_ASSERT_FIELD(VideoFormat, width, 0, 0);
MPEGVIDEO_ASSERT_FIELD(VideoFormat, height, 4, 4);
MPEGVIDEO_ASSERT_FIELD(VideoFormat, frameRate, 8, 8);
MPEGVIDEO_ASSERT_SIZE(VideoFormat, 40, 40);

// What the host knows of the stream at CreateDecoder. Host-owned, read only.
typedef struct DecoderConfig {
    int32_t kind;  // 2 goes with videoFormat; videoFormat is read whatever it holds
    uint8_t hostBytes4[412];
    VideoFormat videoFormat;
} DecoderConfig;
MPEGVIDEO_ASSERT_FIELD(DecoderConfig, kind, 0, 0);
MPEGVIDEO_ASSERT_FIELD(DecoderConfig, videoFormat, 416, 416);
MPEGVIDEO_ASSERT_SIZE(DecoderConfig, 456, 456);

// What the stream probe reports. Host-owned; written field by field, so
// bytes 16..19 and 28..31 stay as the host left them.
typedef struct StreamInfo {
    int32_t width;
    int32_t height;
    double frameRate;
    uint8_t hostBytes16[4];
    int32_t aspectX;
    int32_t aspectY;
    uint8_t hostBytes28[4];
} StreamInfo;
MPEGVIDEO_ASSERT_FIELD(StreamInfo, width, 0, 0);
MPEGVIDEO_ASSERT_FIELD(StreamInfo, height, 4, 4);
MPEGVIDEO_ASSERT_FIELD(StreamInfo, frameRate, 8, 8);
MPEGVIDEO_ASSERT_FIELD(StreamInfo, aspectX, 20, 20);
MPEGVIDEO_ASSERT_FIELD(StreamInfo, aspectY, 24, 24);
MPEGVIDEO_ASSERT_SIZE(StreamInfo, 32, 32);

// A decoded picture, 4:2:0. Owned by its decoder: valid, planes included,
// until the next GetFrame or DestroyDecoder on the same decoder. The host
// reads `height` rows of `width` luma bytes, stepping by `widthY`, and
// (height + 1) / 2 rows of `widthU` (`widthV`) chroma bytes.
// The planes are the decoder's frame buffers where those already have these
// pitches (4:2:0, width a multiple of 16), else the visible picture repacked,
// 4:2:2 and 4:4:4 chroma averaged down to 4:2:0 (field by field for an
// interlaced picture). Frame buffers are zero-filled when allocated: a
// stream that refers to pictures it never had gives the same pictures every
// time.
typedef struct DecodedFrame {
    int32_t fixed0;  // always 2
    int32_t fixed1;  // always 1
    int32_t fixed2;  // always 2
    const uint8_t* planeY;
    const uint8_t* planeU;  // Cb
    const uint8_t* planeV;  // Cr
    int32_t fixed3;  // always 0
    int32_t width;
    int32_t height;
    int32_t widthY;  // == width
    int32_t widthU;  // == (width + 1) / 2
    int32_t widthV;  // == widthU
    uint8_t unused48[4];
    int32_t keyFrame;  // 1 for an I picture
    int64_t presentationTime;  // 100 ns units, -1 when unknown
    int64_t presentationTimeCopy;
    int32_t duration;  // 100 ns units
    uint8_t unused76[4];
} DecodedFrame;
MPEGVIDEO_ASSERT_FIELD(DecodedFrame, fixed0, 0, 0);
MPEGVIDEO_ASSERT_FIELD(DecodedFrame, fixed1, 4, 4);
MPEGVIDEO_ASSERT_FIELD(DecodedFrame, fixed2, 8, 8);
MPEGVIDEO_ASSERT_FIELD(DecodedFrame, planeY, 12, 16);
MPEGVIDEO_ASSERT_FIELD(DecodedFrame, planeU, 16, 24);
MPEGVIDEO_ASSERT_FIELD(DecodedFrame, planeV, 20, 32);
MPEGVIDEO_ASSERT_FIELD(DecodedFrame, fixed3, 24, 40);
MPEGVIDEO_ASSERT_FIELD(DecodedFrame, width, 28, 44);
MPEGVIDEO_ASSERT_FIELD(DecodedFrame, height, 32, 48);
MPEGVIDEO_ASSERT_FIELD(DecodedFrame, widthY, 36, 52);
MPEGVIDEO_ASSERT_FIELD(DecodedFrame, widthU, 40, 56);
MPEGVIDEO_ASSERT_FIELD(DecodedFrame, widthV, 44, 60);
MPEGVIDEO_ASSERT_FIELD(DecodedFrame, unused48, 48, 64);
MPEGVIDEO_ASSERT_FIELD(DecodedFrame, keyFrame, 52, 68);
MPEGVIDEO_ASSERT_FIELD(DecodedFrame, presentationTime, 56, 72);
MPEGVIDEO_ASSERT_FIELD(DecodedFrame, presentationTimeCopy, 64, 80);
MPEGVIDEO_ASSERT_FIELD(DecodedFrame, duration, 72, 88);
MPEGVIDEO_ASSERT_FIELD(DecodedFrame, unused76, 76, 92);
MPEGVIDEO_ASSERT_SIZE(DecodedFrame, 80, 96);

#endif
