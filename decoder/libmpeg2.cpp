#include "decoder/libmpeg2.h"

#include <mutex>

#include "decoder/libmpeg2_memory.h"

void PrepareLibmpeg2() {
    static std::once_flag once;
    std::call_once(once, [] {
        mpeg2_malloc_hooks(Libmpeg2Memory::Allocate, nullptr);
        mpeg2_accel(MPEG2_ACCEL_DETECT);
    });
}
