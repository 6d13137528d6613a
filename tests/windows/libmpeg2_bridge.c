/* Test equipment, never shipped: a Winelib libmpeg2-0.dll that forwards the
 * plug-in's calls to Debian's i386 libmpeg2.so.0, since no Windows build of
 * libmpeg2 can be installed here. Win32 and i386 Linux pass these cdecl
 * arguments alike and lay libmpeg2's structs out alike (asserted in
 * decoder/libmpeg2.h, which both sides compile). */
#include <inttypes.h>
#include <stdlib.h>
#include <string.h>

#include <windows.h>

#include <mpeg2.h>

_Static_assert(sizeof(void*) == 4, "the bridge is built for i386");
_Static_assert(sizeof(mpeg2_sequence_t) == 60, "mpeg2_sequence_t layout");
_Static_assert(sizeof(mpeg2_picture_t) == 44, "mpeg2_picture_t layout");
_Static_assert(sizeof(mpeg2_fbuf_t) == 16, "mpeg2_fbuf_t layout");
_Static_assert(sizeof(mpeg2_info_t) == 44, "mpeg2_info_t layout");

/* The plug-in's allocation hook is Windows code that allocates from the
 * Windows heap; the Linux library would free those blocks with glibc's free.
 * So the hook handed over is wrapped: blocks it makes are remembered and
 * given back to msvcrt's free, the way libmpeg2 built for Windows frees
 * them (free() of the pointer stored below the block). */
typedef void* (*WindowsMalloc)(unsigned size, mpeg2_alloc_t reason);
typedef void (*WindowsFree)(void* pointer);

static WindowsMalloc windowsMalloc;
static WindowsFree windowsFree;

enum { kMaxBlocks = 4096 };
static void* blocks[kMaxBlocks];

static void* HookedMalloc(unsigned size, mpeg2_alloc_t reason) {
    void* block = windowsMalloc(size, reason);
    if (block == NULL) return NULL;
    for (int i = 0; i < kMaxBlocks; ++i) {
        if (blocks[i] == NULL) {
            blocks[i] = block;
            return block;
        }
    }
    abort();  /* more live blocks than any test makes */
}

static int HookedFree(void* block) {
    for (int i = 0; i < kMaxBlocks && block != NULL; ++i) {
        if (blocks[i] == block) {
            blocks[i] = NULL;
            windowsFree(((void**)block)[-1]);
            return 1;
        }
    }
    return 0;  /* libmpeg2's own block */
}

uint32_t bridge_mpeg2_accel(uint32_t accel) { return mpeg2_accel(accel); }
void bridge_mpeg2_buffer(mpeg2dec_t* d, uint8_t* start, uint8_t* end) { mpeg2_buffer(d, start, end); }
void bridge_mpeg2_close(mpeg2dec_t* d) { mpeg2_close(d); }
int bridge_mpeg2_getpos(mpeg2dec_t* d) { return mpeg2_getpos(d); }
const mpeg2_info_t* bridge_mpeg2_info(mpeg2dec_t* d) { return mpeg2_info(d); }
mpeg2dec_t* bridge_mpeg2_init(void) { return mpeg2_init(); }
mpeg2_state_t bridge_mpeg2_parse(mpeg2dec_t* d) { return mpeg2_parse(d); }
void bridge_mpeg2_reset(mpeg2dec_t* d, int full) { mpeg2_reset(d, full); }

void bridge_mpeg2_malloc_hooks(void* malloc_hook, void* free_hook) {
    if (free_hook != NULL || malloc_hook == NULL) abort();  /* not what the plug-in passes */
    windowsMalloc = (WindowsMalloc)malloc_hook;
    windowsFree = (WindowsFree)GetProcAddress(LoadLibraryA("msvcrt.dll"), "free");
    if (windowsFree == NULL) abort();
    mpeg2_malloc_hooks(HookedMalloc, HookedFree);
}
