/* Test equipment, never shipped: a Winelib libmpeg2-0.dll that forwards the
 * plug-in's calls to Debian's i386 libmpeg2.so.0, since no Windows build of
 * libmpeg2 can be installed here. Win32 and i386 Linux pass these cdecl
 * arguments alike and lay libmpeg2's structs out alike (asserted in
 * decoder/libmpeg2.h, which both sides compile). */
#include <inttypes.h>
#include <stdlib.h>
#include <string.h>

#include <mpeg2.h>

_Static_assert(sizeof(void*) == 4, "the bridge is built for i386");
_Static_assert(sizeof(mpeg2_sequence_t) == 60, "mpeg2_sequence_t layout");
_Static_assert(sizeof(mpeg2_picture_t) == 44, "mpeg2_picture_t layout");
_Static_assert(sizeof(mpeg2_fbuf_t) == 16, "mpeg2_fbuf_t layout");
_Static_assert(sizeof(mpeg2_info_t) == 44, "mpeg2_info_t layout");

/* The plug-in zero-fills libmpeg2's blocks through its allocation hook.
 * Blocks from the Windows heap cannot be freed by the Linux library, so the
 * bridge installs a hook of the same effect on this side. */
static void* Zeroed(unsigned size, mpeg2_alloc_t reason) {
    (void)reason;
    if (size == 0) return NULL;
    char* raw = calloc(1, (size_t)size + 63 + sizeof(void*));
    if (raw == NULL) return NULL;
    char* block = raw + sizeof(void*) + 63;
    block -= (uintptr_t)block & 63;
    ((void**)block)[-1] = raw;
    return block;
}

uint32_t bridge_mpeg2_accel(uint32_t accel) { return mpeg2_accel(accel); }
void bridge_mpeg2_buffer(mpeg2dec_t* d, uint8_t* start, uint8_t* end) { mpeg2_buffer(d, start, end); }
void bridge_mpeg2_close(mpeg2dec_t* d) { mpeg2_close(d); }
int bridge_mpeg2_getpos(mpeg2dec_t* d) { return mpeg2_getpos(d); }
const mpeg2_info_t* bridge_mpeg2_info(mpeg2dec_t* d) { return mpeg2_info(d); }
mpeg2dec_t* bridge_mpeg2_init(void) { return mpeg2_init(); }
mpeg2_state_t bridge_mpeg2_parse(mpeg2dec_t* d) { return mpeg2_parse(d); }
void bridge_mpeg2_reset(mpeg2dec_t* d, int full) { mpeg2_reset(d, full); }

void bridge_mpeg2_malloc_hooks(void* windowsMalloc, void* windowsFree) {
    (void)windowsMalloc;
    (void)windowsFree;
    mpeg2_malloc_hooks(Zeroed, NULL);
}
