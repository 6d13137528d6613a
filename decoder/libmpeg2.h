// libmpeg2's header, which needs <inttypes.h> first and has no C++ guard.
#ifndef MPEGVIDEO_DECODER_LIBMPEG2_H
#define MPEGVIDEO_DECODER_LIBMPEG2_H

#include <inttypes.h>
#include <stddef.h>

extern "C" {
#include <mpeg2.h>
}

// On 32-bit x86, Windows and Linux lay libmpeg2's records out alike (every
// field a 4-byte int or pointer, or a byte): the Windows build can use any
// libmpeg2 built for Windows, and the test bridge to Linux's libmpeg2 holds.
#if defined(__i386__) || defined(_M_IX86)
static_assert(sizeof(mpeg2_sequence_t) == 60, "mpeg2_sequence_t layout");
static_assert(offsetof(mpeg2_sequence_t, picture_width) == 28, "mpeg2_sequence_t layout");
static_assert(offsetof(mpeg2_sequence_t, frame_period) == 52, "mpeg2_sequence_t layout");
static_assert(sizeof(mpeg2_picture_t) == 44, "mpeg2_picture_t layout");
static_assert(offsetof(mpeg2_picture_t, flags) == 16, "mpeg2_picture_t layout");
static_assert(sizeof(mpeg2_fbuf_t) == 16, "mpeg2_fbuf_t layout");
static_assert(sizeof(mpeg2_info_t) == 44, "mpeg2_info_t layout");
static_assert(offsetof(mpeg2_info_t, display_fbuf) == 28, "mpeg2_info_t layout");
#endif

#endif
