#include "decoder/libmpeg2.h"

#include <cstdint>
#include <cstdlib>
#include <mutex>

namespace {

constexpr std::uintptr_t kAlignment = 64;

// Every block libmpeg2 allocates starts zeroed: the frame buffers, which
// pictures that refer to missing ones are predicted from, and the buffer a
// slice is copied into, which the bit reader of a truncated slice reads
// beyond the copied bytes. Either would otherwise put old heap contents into
// pictures.
//
// libmpeg2 frees every block, hooked or not, with free() on the pointer
// stored just below the block, so a hooked block is laid out the same way.
// calloc rather than malloc and memset: large blocks come zeroed from the
// system and take memory only where pictures are actually decoded.
void* AllocateZeroed(unsigned size, mpeg2_alloc_t) {
    if (size == 0) return nullptr;
    void* raw = std::calloc(1, size_t{size} + kAlignment - 1 + sizeof(void*));
    if (raw == nullptr) return nullptr;
    auto address = reinterpret_cast<std::uintptr_t>(raw) + sizeof(void*) + kAlignment - 1;
    address &= ~(kAlignment - 1);
    void* block = reinterpret_cast<void*>(address);
    static_cast<void**>(block)[-1] = raw;
    return block;
}

}  // namespace

void PrepareLibmpeg2() {
    static std::once_flag once;
    std::call_once(once, [] {
        mpeg2_malloc_hooks(AllocateZeroed, nullptr);
        mpeg2_accel(MPEG2_ACCEL_DETECT);
    });
}
