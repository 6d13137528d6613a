// libmpeg2 for the rest of the plug-in: its header, which needs <inttypes.h>
// first and has no C++ guard, and its process-wide first use.
#ifndef MPEGVIDEO_DECODER_LIBMPEG2_H
#define MPEGVIDEO_DECODER_LIBMPEG2_H

#include <inttypes.h>
#include <stddef.h>

extern "C" {
#include <mpeg2.h>
}

// Runs once per process, before any libmpeg2 decoder is made, and is safe to
// call from many threads at once:
// - libmpeg2's first mpeg2_accel call picks the processor's routines and
//   rearranges global tables without a lock, so it must not race another
//   decoder's creation;
// - libmpeg2 never clears its frame buffers, so a stream that refers to
//   pictures it never had (a leading P or B picture, missing slices) would be
//   built from whatever the heap held; nor its slice buffer, which a
//   truncated slice reads past its end. Its allocation hook
//   (decoder/libmpeg2_memory.h) zero-fills every block, and hands each
//   decoder the frame buffers it reserved.
void PrepareLibmpeg2();

#endif
