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
// - libmpeg2's first mpeg2_accel call picks the processor's routines (the
//   plain C ones in the AddressSanitizer trees, which can see every access
//   they make) and rearranges global tables without a lock, so it must not
//   race another decoder's creation;
// - libmpeg2 never clears what it allocates, and a truncated slice makes its
//   bit reader read beyond the bytes copied into its slice buffer: a hook
//   zero-fills every block it allocates, so no old heap contents reach a
//   picture. (Frame buffers are the decoder's own: decoder/frame_buffers.h.)
void PrepareLibmpeg2();

// Zero-filled blocks laid out as libmpeg2 lays out its own (aligned for its
// SIMD routines, the allocation's address stored just below the block), so
// that libmpeg2 can free them: the hook's, and the decoder's frame buffers.
// Null when the memory cannot be had.
void* AllocateZeroedBlock(size_t size);
void FreeZeroedBlock(void* block);

// mpeg2_init, after PrepareLibmpeg2. Throws std::bad_alloc, leaving nothing
// behind, when any of its allocations fails: libmpeg2 would go on with the
// missing block.
mpeg2dec_t* OpenLibmpeg2();

#endif
